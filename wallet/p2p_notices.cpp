/*
 * Remembers which payee addresses expect a payment notice and, once a transaction is broadcast,
 * posts it to the hosts whose address and amount it pays. A notice is registered first, then
 * matched against the outputs, moved into a heap-allocated job and removed from the map. The job
 * passes to a detached thread, which posts and then frees it, so no lock is held during the
 * network calls.
 */
#include "wallet/p2p_notices.h"

#include "wallet/bitcoin_primitives.h"
#include "wallet/hd_keys.h"
#include "wallet/http_client.h"
#include "wallet/outpoints.h"
#include "wallet/signed_message.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"
#include "wallet/wallet_test_hooks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

namespace {

constexpr auto kNoticeLifetime = std::chrono::seconds(900);
// Checked before the new notice goes in: with 32 live ones nothing is dropped and the map grows to
// 33, and the next call drops one first.
constexpr size_t kMaxNotices = 32;

bool is_p2pkh(const Bytes& s) {
    // The standard script: three opcode bytes, the 20-byte hash at positions 3 to 22, then two
    // closing opcodes.
    return s.size() == 25 && s[0] == 0x76 && s[1] == 0xA9 && s[2] == 0x14 && s[23] == 0x88 && s[24] == 0xAC;
}

}  // namespace

void destroy_p2p_notice_job(P2PNoticeJob* job) {
    if (!job) return;
    wipe_string(job->signature);
    delete job;
}

void register_p2p_notice(const std::string& address, const std::string& receiver_url, const std::string& reference,
                         const std::string& sender, int64_t sats) {
    if (address.empty() || receiver_url.empty() || reference.empty() || sats <= 0) return;
    std::lock_guard<std::mutex> lock(p2p_notice_mutex);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = p2p_notices.begin(); it != p2p_notices.end();) {
        if (now - it->second.registered_at > kNoticeLifetime) it = p2p_notices.erase(it);
        else ++it;
    }
    // Too many live notices: the oldest go, so a burst of lookups never loses a fresh one.
    while (p2p_notices.size() > kMaxNotices) {
        auto oldest = std::min_element(p2p_notices.begin(), p2p_notices.end(), [](const auto& a, const auto& b) {
            return a.second.registered_at < b.second.registered_at;
        });
        p2p_notices.erase(oldest);
    }
    p2p_notices[address] = P2PNotice{receiver_url, reference, sender, sats, now};
}

std::string p2p_notice_body(const P2PNoticeJob& job, const P2PNoticeJob::Target& target) {
    nlohmann::json body = {{"hex", job.tx_hex},
                           {"metadata",
                            {{"note", "payment"},
                             {"pubkey", job.identity_pub},
                             {"sender", target.sender},
                             {"signature", job.signature}}},
                           {"reference", target.reference}};
    // Invalid UTF-8 in a field is replaced rather than making dump throw, which on the detached
    // thread would end the program.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void post_p2p_notices(const P2PNoticeJob& job) {
    for (const auto& target : job.targets) {
        std::string reply, error;
        http_post_json(target.receiver_url, p2p_notice_body(job, target), reply, error, 12, 1);
    }
}

void start_p2p_notices(const std::string& tx_hex, const std::string& txid, const std::vector<TxOutput>& outputs) {
    if (!is_hex64(txid) || tx_hex.empty()) return;
    {
        // A quick look that saves signing when nothing is waiting. The lock is released again
        // before wallet_mutex is taken, as the lock order demands.
        std::lock_guard<std::mutex> lock(p2p_notice_mutex);
        if (p2p_notices.empty()) return;
    }
    std::string pub, signature;
    {
        std::lock_guard<std::recursive_mutex> wallet(wallet_mutex);
        if (!tw_vorn_load_wallet() || tw_vorn.mnemonic.empty()) return;
        const KeyPath identity_path = {44 | hardened_index, 236 | hardened_index, 100 | hardened_index, 0, 0};
        std::string priv, address;
        bool derived = derive_key_path(identity_path, priv, pub, address) && priv.size() == 64;
        bool signed_ok = derived && sign_bitcoin_message(priv, txid, signature);
        // Wiped before the result is tested, so the failure path does not keep the key either.
        wipe_string(priv);
        if (!signed_ok || pub.empty()) return;
    }
    auto* job = new P2PNoticeJob;
    job->tx_hex = tx_hex;
    job->identity_pub = pub;
    job->signature = signature;
    {
        // The map may have changed while the lock was free, so matching relies on what it holds
        // now.
        std::lock_guard<std::mutex> lock(p2p_notice_mutex);
        for (const TxOutput& out : outputs) {
            if (!is_p2pkh(out.locking_script)) continue;
            std::string address = base58check_encode(0x00, Bytes(out.locking_script.begin() + 3, out.locking_script.begin() + 23));
            auto it = p2p_notices.find(address);
            // A different amount leaves the notice in place for a later transaction.
            if (it == p2p_notices.end() || it->second.sats != out.value) continue;
            job->targets.push_back({it->second.receiver_url, it->second.reference, it->second.sender});
            // Each notice is used once: a second output to the same address in this transaction
            // finds nothing.
            p2p_notices.erase(it);
        }
    }
    if (job->targets.empty()) {
        destroy_p2p_notice_job(job);
        return;
    }
    try {
        std::thread([job] {
            post_p2p_notices(*job);
            destroy_p2p_notice_job(job);
            if (p2p_notices_test_finished) p2p_notices_test_finished();
        }).detach();
    } catch (...) {
        // When the thread cannot be started its body never runs, so the job still belongs to this
        // function and is freed here.
        destroy_p2p_notice_job(job);
    }
}
