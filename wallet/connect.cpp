/*
 * Connects an app to a wallet through a pair of JSON files in a common folder: a request is
 * written under a new id, and the reply of the same id is polled for until it approves, refuses or
 * the wait runs out. An approval may bind a wallet by its id; the session in memory is then wiped
 * and a wallet loaded afresh. Disconnecting removes the binding and wipes the same state. Both
 * paths take discovery_mutex before wallet_mutex, and wipe_session takes neither itself.
 */
#include "wallet/connect.h"

#include "core/data_root.h"
#include "wallet/balances.h"
#include "wallet/coin_state.h"
#include "wallet/file_ops.h"
#include "wallet/inscription_index.h"
#include "wallet/outpoints.h"
#include "wallet/paymail_calls.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_registry.h"
#include "wallet/wallet_view.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace {

// 120 polls, each after a 500 ms sleep, give the user about 60 seconds to answer.
constexpr int kReplyPolls = 120;
constexpr auto kPollInterval = std::chrono::milliseconds(500);

std::string connect_folder() { return data_root() + "/connect"; }

// Exact match of the id against the registry, read again at each call.
bool registry_lists(const std::string& id) {
    for (const auto& entry : list_wallets())
        if (entry.first == id) return true;
    return false;
}

}  // namespace

std::string connect_request_path(const std::string& id) { return connect_folder() + "/" + id + ".req.json"; }
std::string connect_reply_path(const std::string& id) { return connect_folder() + "/" + id + ".rep.json"; }

std::string write_connect_request() { return write_connect_request_as(new_time_id()); }

std::string write_connect_request_as(const std::string& id) {
    if (!app_mode || id.empty()) return {};
    make_folders(connect_folder());
    // A reply left under this name (a clock set back, or a request of the same millisecond) would
    // answer the new request before the user has seen it.
    const std::string reply = connect_reply_path(id);
    if (path_exists(reply) && !delete_file(reply)) return {};

    // dump() throws on text that is not valid UTF-8, so the ANSI names are converted before they
    // go in.
    nlohmann::json request = {{"app", ansi_to_utf8(app_name)},
                              {"id", id},
                              {"instance", ansi_to_utf8(app_instance)},
                              {"ts", std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count()}};
    const std::string exe = running_program_path();
    if (!exe.empty()) request["exe"] = exe;
    // Written whole under a temporary name, so the companion never reads half a request.
    if (!atomic_write_file(connect_request_path(id), request.dump(2))) return {};
    return id;
}

// Only "pending" asks for another try; "denied" and "ok" are final. A reply that parses but has
// the wrong shape, such as an array, a missing `ok` or a numeric wallet_id, counts as denied. An
// approval with no wallet_id, or an empty one, leaves the current binding as it is.
std::string poll_connect_reply(const std::string& id) {
    if (id.empty()) return "denied";
    const std::string path = connect_reply_path(id);
    if (!path_exists(path)) return "pending";
    // Unreadable or unparsable: the companion may be writing it right now; the next poll looks again.
    std::string text;
    if (!read_file_text(path, text)) return "pending";
    const nlohmann::json reply = nlohmann::json::parse(text, nullptr, false);
    if (reply.is_discarded()) return "pending";
    if (!reply.is_object()) return "denied";
    auto ok = reply.find("ok");
    if (ok == reply.end() || !ok->is_boolean() || !ok->get<bool>()) return "denied";
    std::string wallet_id;
    auto named = reply.find("wallet_id");
    if (named != reply.end()) {
        if (!named->is_string()) return "denied";
        wallet_id = named->get<std::string>();
    }
    if (!wallet_id.empty()) {
        // The id becomes a folder name and replaces the binding: only a wallet the registry lists.
        if (!is_safe_wallet_id(wallet_id) || !registry_lists(wallet_id)) return "denied";
        bind_wallet(wallet_id);
    }
    return "ok";
}

// The caller holds discovery_mutex and wallet_mutex. bound_wallet_id is deliberately not reset
// here: tw_vorn_connect wipes after the reply may have bound another wallet, and still reads that
// id afterwards.
void wipe_session() {
    TwVornSession& s = tw_vorn;
    wipe_string(s.priv);
    wipe_string(s.mnemonic);
    s.hd = false;
    s.pub.clear();
    s.address.clear();
    s.backup = false;

    wipe_derivation_caches();

    s.identity_pub.clear();
    s.identity.clear();
    s.paymail.clear();
    s.ord_avatar.clear();
    for (auto& item : s.owned_ordinals) destroy_owned_ordinal(item);
    s.owned_ordinals.clear();
    s.wallet_contacts.clear();

    s.show = 0;
    s.recv.fill(0);
    discovery_next_index = 0;
    s.last_balance = -1;

    // This clears memory only. The snapshot files stay on disk, so the wallet's spent marks and
    // change can be read back when it is loaded again.
    spent_outpoints.clear();
    // Each row is destroyed before the vector is cleared, because clearing frees the strings
    // without overwriting the private keys in them.
    for (auto& change : pending_change) destroy_pending_change(change);
    pending_change.clear();
    last_send_txid.clear();
    for (auto& entry : coin_cache) destroy_coin_cache_entry(entry);
    clear_chain_caches();
}

std::string tw_vorn_disconnect() {
    // The same lock order as in tw_vorn_connect; two threads taking these mutexes in opposite
    // orders could deadlock.
    std::lock_guard<std::mutex> discovery(discovery_mutex);
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // Outside app mode the binding stays and only the session is wiped.
    if (app_mode) {
        delete_file(bind_file_path());
        tw_vorn.bound_wallet_id.clear();
    }
    wipe_session();
    publish_wallet_view(WalletView{});
    emit_wallet_event("[TW-VORN]", "status");
    emit_text_line("This app is no longer connected to a Vorn wallet.\n");
    return "success";
}

std::string tw_vorn_connect() {
    if (!app_mode) return wallet_error_event("error: connect is for apps, not the Vorn vault.");
    {
        // The inner block releases the mutex before the wait below, which can last a minute and
        // would otherwise hold up everything that needs wallet_mutex. A bound wallet that loads
        // needs no new approval; one that does not load goes on to ask for one.
        std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
        if (!tw_vorn.bound_wallet_id.empty() && tw_vorn_load_wallet()) {
            publish_wallet_ready(tw_vorn.hd);
            paymail_calls().emit_paymail_status();
            return "success";
        }
    }

    const std::string id = write_connect_request();
    if (id.empty()) return wallet_error_event("error: could not write connect request.");
    raise_or_launch_companion();
    emit_wallet_event("[TW-VORN]", "connect-pending", "Approve the connect in Vorn.");
    emit_text_line("Waiting for Vorn to approve this app...\n");

    bool approved = false;
    for (int poll = 0; poll < kReplyPolls && !approved; ++poll) {
        std::this_thread::sleep_for(kPollInterval);
        const std::string state = poll_connect_reply(id);
        // A refusal ends the wait at once, while "pending" falls through to the next poll. The
        // current session is still untouched at this point, so a refusal or a timeout wipes
        // nothing.
        if (state == "denied") {
            emit_wallet_event("[TW-VORN]", "connect-denied", "denied");
            return wallet_error_event("error: connect denied in Vorn.");
        }
        approved = state == "ok";
    }
    if (!approved) {
        emit_wallet_event("[TW-VORN]", "connect-denied", "timeout");
        return wallet_error_event("error: Vorn did not approve in time. Open Vorn.exe and try Connect again.");
    }

    // Discovery of the old wallet must not carry its next index over to the new one.
    std::lock_guard<std::mutex> discovery(discovery_mutex);
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    // Wiping comes before loading, so that keys, coins and pending change of the previous wallet
    // cannot mix with those of the new one.
    wipe_session();
    publish_wallet_view(WalletView{});
    if (tw_vorn_load_wallet()) {
        publish_wallet_ready(tw_vorn.hd);
        paymail_calls().emit_paymail_status();
        emit_text_line("Connected to Vorn wallet " + wallet_display_name(tw_vorn.bound_wallet_id) + "\n");
        return "success";
    }
    // The old session is already wiped here, so neither error brings the previous wallet back. A
    // locked wallet gets its own message because the user can resolve that by opening it.
    if (wallet_is_locked()) return wallet_error_event("error: This wallet is locked. Open it in Vorn.");
    return wallet_error_event("error: approved, but the wallet would not load.");
}
