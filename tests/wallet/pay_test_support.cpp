/*
 * Shared support for the payment tests. It loads a fixed HD wallet, points the service addresses
 * at scripted routes for the length of a scope, builds coins and signed payments from the wallet's
 * key, and collects wallet events. A watcher plays the block explorer: it learns of each broadcast
 * and scripts whether that transaction is then found. The watcher takes its paths from a service
 * scope, so the scope must be created first, and the wallet has to be loaded before coins or
 * payments are made.
 */
#include "pay_test_support.h"

#include "core/service_settings.h"
#include "support/peer_file_lock.h"
#include "support/test_peers.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/coin_state.h"
#include "wallet/hd_keys.h"
#include "wallet/split_payment.h"
#include "wallet/tx_build.h"
#include "wallet/tx_sign.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_test_hooks.h"
#include "wallet/wallet_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <mutex>
#include <thread>

const char* const kTestPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Replaces the session and drops spent marks, cached coins and pending change, so that coins of an
// earlier test do not affect the next one. The keys are applied last because they are derived from
// the phrase.
void load_test_hd_wallet() {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    tw_vorn = TwVornSession{};
    spent_outpoints.clear();
    spend_times.clear();
    coin_cache.clear();
    pending_change.clear();
    last_send_txid.clear();
    last_broadcast_txid.clear();
    tw_vorn.hd = true;
    tw_vorn.mnemonic = kTestPhrase;
    tw_vorn.bound_wallet_id = "wtest";
    // ASSERT_TRUE leaves just this function. If the derivation fails, the test is marked as failed
    // but its caller goes on.
    ASSERT_TRUE(apply_hd_keys());
}

// The initializer list saves the current settings before the body overwrites them, and the
// destructor puts them back. Scopes that overlap must therefore end in the reverse order of their
// creation.
ServiceScope::ServiceScope(const std::string& tag)
    : saved_woc(woc_base), saved_arc(arc_base), saved_ord(ordinals_base), saved_host(house_host), saved_ip(house_ipv4) {
    woc = scripted::https_url(scripted::unique_path(tag + "woc"));
    arc = scripted::https_url(scripted::unique_path(tag + "arc"));
    ord = scripted::https_url(scripted::unique_path(tag + "ord"));
    woc_base = woc;
    arc_base = arc;
    ordinals_base = ord;
    // Nothing listens on port 443 of this address, so the house route fails at once.
    house_host = "house.invalid";
    house_ipv4 = "127.0.0.1";
}

ServiceScope::~ServiceScope() {
    woc_base = saved_woc;
    arc_base = saved_arc;
    ordinals_base = saved_ord;
    house_host = saved_host;
    house_ipv4 = saved_ip;
}

bool ServiceScope::use_house(bool hold_submit_path) {
    // Without a house peer the settings stay on the address that fails at once, and the caller
    // learns it from the false.
    if (test_peers().house_ip.empty()) return false;
    // The submit path is fixed, not unique to a test, so a lock file keeps its users apart. The
    // lock is held with the scope, and a second call does not take it again.
    if (hold_submit_path && !house_lock) {
        house_lock = std::make_shared<PeerFileLock>(test_peers().dir + "/house-submit.lock");
        // what another test left on the submit path must not answer for this one
        scripted::route("POST", "/oi/submit", nlohmann::json::array({{{"status", 404}, {"body", "no route"}}}));
    }
    house_host = test_peers().house_host;
    house_ipv4 = test_peers().house_ip;
    return true;
}

// Polls every 50 ms and returns what has arrived when the time is up, which may be fewer or more
// than asked for, so callers check the size themselves. The log is read at least once, even with a
// time of zero.
nlohmann::json wait_for_requests(const std::string& prefix, size_t count, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    nlohmann::json seen = scripted::requests(prefix);
    while (seen.size() < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen = scripted::requests(prefix);
    }
    return seen;
}

// The same number gives the same coin each time: the txid is a hash of its two low bytes, and the
// output number is n % 3, so 200 gives output 2 and 201 gives output 0. The coin carries the
// wallet's current key, so it can be signed for.
TwVornUtxo wallet_coin(int n, int64_t sats, int32_t height) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    TwVornUtxo u;
    u.txid = hex_encode(sha256(Bytes{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0x5A}));
    u.vout = n % 3;
    u.satoshis = sats;
    u.height = height;
    u.private_key = tw_vorn.priv;
    u.public_key = tw_vorn.pub;
    Bytes h = hash160(hex_decode(tw_vorn.pub));
    std::copy(h.begin(), h.end(), u.hash160.begin());
    return u;
}

SignedTx signed_payment(int seed, int coins, int64_t amount) {
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    SignedTx tx;
    std::vector<TwVornUtxo> pool;
    // Seed 2 with three coins uses the numbers 200, 201 and 202. Payments with different seeds
    // share no coins as long as each has at most 100. wallet_coin locks the wallet mutex again,
    // which works because it is recursive.
    for (int i = 0; i < coins; ++i) pool.push_back(wallet_coin(seed * 100 + i, 20000));
    Bytes own = hash160(hex_decode(tw_vorn.pub));
    std::copy(own.begin(), own.end(), tx.change.begin());
    Hash160 destination{};
    Bytes foreign = hash160(Bytes{static_cast<uint8_t>(seed), 0x42});
    std::copy(foreign.begin(), foreign.end(), destination.begin());
    int64_t fee = 0;
    std::string error;
    EXPECT_TRUE(build_payment_tx(pool, tx.outputs, destination, tx.change, amount, "", fee, error)) << error;
    EXPECT_TRUE(sign_payment_inputs(pool, tx.outputs, tx.change));
    // Copied only after signing, so that the transaction is serialized from the coins as signing
    // left them.
    tx.inputs = pool;
    Bytes raw = serialize_tx(tx.inputs, tx.outputs, false);
    tx.hex = hex_encode(raw);
    Bytes id = sha256d(raw);
    // A txid is written with the bytes of the double SHA-256 in reverse order.
    std::reverse(id.begin(), id.end());
    tx.txid = hex_encode(id);
    return tx;
}

// Cuts off the scheme and host. A URL without "/t/" makes substr throw std::out_of_range.
std::string path_of(const std::string& base_url) { return base_url.substr(base_url.find("/t/")); }

// Shared by the watcher's thread, the broadcasting code and the test. The paths, the plans and the
// status are set before the observer and the thread exist and are only read afterwards, so they
// need no lock.
struct TxWatcher::State {
    std::string woc, arc;
    // One plan for each distinct transaction, in the order they become known; each entry is the
    // answer to one presence request.
    std::vector<std::vector<bool>> found;
    int absent_status = 404;
    std::vector<std::string> seen;      // guarded by mutex
    std::vector<std::string> answered;  // hex whose presence route is scripted, in order; guarded by mutex
    std::mutex mutex;
    // Scripts the explorer's answers for one transaction once, the n-th distinct one by its plan.
    void script_presence(const std::string& hex);
    // Reads the broadcasts the peer has recorded so far into `seen`.
    void scan();
    std::atomic<bool> stop{false};
    std::thread thread;
};

TxWatcher::TxWatcher(const ServiceScope& scope, std::vector<std::vector<bool>> found, int absent_status)
    : state(new State) {
    state->absent_status = absent_status;
    state->woc = path_of(scope.woc);
    state->arc = path_of(scope.arc);
    state->found = std::move(found);
    State* st = state;
    // The broadcast tells the watcher first, so the explorer knows the transaction before it is asked.
    broadcast_test_observer = [st](const std::string& hex) { st->script_presence(hex); };
    st->thread = std::thread([st] {
        while (!st->stop) {
            st->scan();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
}

// Runs on the watcher's thread and also from seen(). The two services name the transaction
// differently in their requests, hence the pairs of key and path. Text that does not parse is
// skipped without an exception, and a transaction sent to both services is recorded once.
void TxWatcher::State::scan() {
    for (const char* key : {"txhex", "rawTx"}) {
        const std::string prefix = std::string(key) == "txhex" ? woc + "/tx/raw" : arc + "/v1/tx";
        for (const nlohmann::json& r : scripted::requests(prefix)) {
            if (r["method"] != "POST") continue;
            nlohmann::json body = nlohmann::json::parse(r["body"].get<std::string>(), nullptr, false);
            if (!body.is_object() || !body.contains(key) || !body[key].is_string()) continue;
            const std::string hex = body[key];
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (std::find(seen.begin(), seen.end(), hex) != seen.end()) continue;
                seen.push_back(hex);
            }
            // Called after the lock is released, because script_presence takes the same mutex,
            // which is not recursive.
            script_presence(hex);
        }
    }
}

void TxWatcher::State::script_presence(const std::string& hex) {
    std::lock_guard<std::mutex> lock(mutex);
    // The observer and the scan both report a broadcast. The first report scripts the route; a
    // second one must not restart the plan or use up the next one.
    if (std::find(answered.begin(), answered.end(), hex) != answered.end()) return;
    const size_t n = answered.size();
    answered.push_back(hex);
    Bytes id = sha256d(hex_decode(hex));
    std::reverse(id.begin(), id.end());
    nlohmann::json replies = nlohmann::json::array();
    // With plans {{false, true}} the first transaction is absent once and then found, and a second
    // one has no plan and stays absent.
    const std::vector<bool> plan = n < found.size() ? found[n] : std::vector<bool>{false};
    const nlohmann::json absent = {{"status", absent_status}, {"body", "not found"}};
    for (bool f : plan) replies.push_back(f ? nlohmann::json{{"body", std::string(200, 'a')}} : absent);
    scripted::route("GET", woc + "/tx/" + hex_encode(id) + "/hex", replies);
    if (absent_status != 404) scripted::route("GET", woc + "/tx/" + hex_encode(id), nlohmann::json::array({absent}));
}

TxWatcher::~TxWatcher() {
    // The order is needed: first no new broadcast is given the state, then the thread is stopped
    // and joined, and only then is the state deleted that both point to.
    broadcast_test_observer = nullptr;
    state->stop = true;
    state->thread.join();
    delete state;
}

std::vector<std::string> TxWatcher::seen() {
    state->scan();  // every broadcast the peer has answered is in its log by now
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->seen;
}

// The sink holds a pointer to this object, so the object has to stay in place while it is
// installed. Captures do not nest: a second one replaces the first, and the end of either removes
// the sink altogether.
EventCapture::EventCapture() {
    std::lock_guard<std::mutex> lock(wallet_sink_mutex);
    wallet_event_sink = [this](const std::string& line) {
        std::lock_guard<std::mutex> l(mutex);
        lines.push_back(line);
    };
}

EventCapture::~EventCapture() {
    std::lock_guard<std::mutex> lock(wallet_sink_mutex);
    wallet_event_sink = nullptr;
}

bool EventCapture::has(const std::string& line) {
    std::lock_guard<std::mutex> l(mutex);
    // Compares whole lines, so part of an event does not match.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
