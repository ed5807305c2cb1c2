// Test helpers of the broadcast, payment and balance tests: a loaded HD wallet, the service
// addresses pointed at the scripted peer for one test, and waiting for a detached thread's requests.
#pragma once

#include "wallet/tx_records.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The BIP39 phrase of the loaded test wallet ("abandon" x 11, "about").
extern const char* const kTestPhrase;

// Empties the loaded wallet and the coin state, then loads an HD wallet of kTestPhrase in memory
// (no file) with its keys applied.
void load_test_hd_wallet();

// Points woc_base and arc_base at private paths of the scripted peer (woc_path and arc_path under
// unique_path) and the house at a closed port, restoring all four settings when it ends.
struct ServiceScope {
    std::string woc, arc, ord;  // the base addresses in force
    // `tag` keeps several scopes of one test case apart.
    explicit ServiceScope(const std::string& tag = "");
    ~ServiceScope();
    // Points the house at the pinned listener of the scripted peer; false when there is none. The
    // house's submit path is one fixed path of the shared peer, so the scope then holds the run's
    // house lock until it ends, and the submit route is reset to "not found" for its owner.
    // A scope whose payments never take the house route (they run with the house pointed
    // elsewhere) passes false and holds no lock.
    bool use_house(bool hold_submit_path = true);

  private:
    std::shared_ptr<void> house_lock;
    std::string saved_woc, saved_arc, saved_ord, saved_host, saved_ip;
};

// The path part (from "/t/") of a scripted base address.
std::string path_of(const std::string& base_url);

// Watches the transactions POSTed to the explorer's and ARC's broadcast paths while a payment runs
// (its txids cannot be known beforehand: signatures are randomised) and scripts the explorer's
// "/tx/<txid>/hex" answers for the n-th distinct transaction seen: `found` says whether that one
// shows up (a list: the answers in order; the last repeats). A "no" is HTTP `absent_status` (404:
// not there; 500: the explorer cannot say, on both presence paths).
class TxWatcher {
  public:
    TxWatcher(const ServiceScope& scope, std::vector<std::vector<bool>> found, int absent_status = 404);
    ~TxWatcher();
    // The raw hex of the distinct transactions seen so far, in order.
    std::vector<std::string> seen();

  private:
    struct State;
    State* state;
};

// The recorded requests under the prefix once there are at least `count`, waiting up to `seconds`.
nlohmann::json wait_for_requests(const std::string& prefix, size_t count, double seconds);

// Collects the wallet's event lines for the life of the object.
struct EventCapture {
    EventCapture();
    ~EventCapture();
    bool has(const std::string& line);

  private:
    std::vector<std::string> lines;  // guarded by mutex
    std::mutex mutex;
};

// A coin of the loaded wallet's current key, with a made-up txid from `n`.
TwVornUtxo wallet_coin(int n, int64_t sats, int32_t height = 100);

// A signed payment of `amount` to a foreign address from `coins` coins of 20,000 sats (txids from
// `seed`), change to the current address. Caller holds no lock.
struct SignedTx {
    std::vector<TwVornUtxo> inputs;
    std::vector<TxOutput> outputs;
    Hash160 change{};
    std::string txid, hex;
};
SignedTx signed_payment(int seed, int coins, int64_t amount);
