// The ordinal listing of a wallet holding 2,000 owned inscriptions (content cached) and 200 token
// lots, against instant local services (the scripted HTTPS peer on loopback answering the indexer's
// unspent-output and token lists), next to the same requests made bare, one after another on one
// reused connection, with a bare parse of their replies in the same run: the figure is the
// listing's own work over the network and JSON it cannot avoid. It also prints how many TLS
// handshakes the measured listings cost at the peer.
#include "bench_timing.h"
#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "ordinal_bench_wallet.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ordinal_listing.h"
#include "support/test_peers.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/file_ops.h"
#include "wallet/hd_keys.h"
#include "wallet/tls_trust.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_lock.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace {

using nlohmann::json;
volatile size_t sink;

using ordinal_bench::kLots;
using ordinal_bench::kOwned;

void set_data_root() {
#ifdef _WIN32
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string base = std::string(temp) + "qm_listing_bench_" + std::to_string(GetCurrentProcessId());
    make_folders(base);
    SetEnvironmentVariableA("LOCALAPPDATA", base.c_str());
#else
    const std::string base = "/tmp/qm_listing_bench_" + std::to_string(getpid());
    make_folders(base);
    setenv("LOCALAPPDATA", base.c_str(), 1);
#endif
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const TestPeers& peers = test_peers();
    if (!peers.available) {
        std::printf("ordinal_listing skipped: no loopback peers (QM_TEST_PEERS)\n");
        return 0;
    }
    tls_test_ca_file = peers.ca_file;
    set_data_root();
    const std::string woc_path = scripted::unique_path("bench-woc"), ord_path = scripted::unique_path("bench-ord");
    woc_base = scripted::https_url(woc_path);
    ordinals_base = scripted::https_url(ord_path);

    if (!ordinal_bench::set_up_wallet(ord_path, true)) {
        std::printf("ordinal_listing skipped: the test phrase gives no keys\n");
        return 0;
    }

    std::vector<TwVornOrdRow> rows;
    // the first listing of a process reads every cache file once (the write window's ordinal picker
    // after start); it warms the caches and the books
    const auto first_start = std::chrono::steady_clock::now();
    std::string result = tw_vorn_list_ordinals(rows, true, false);
    const double first = std::chrono::duration<double>(std::chrono::steady_clock::now() - first_start).count();
    if (!result.empty()) {
        std::printf("ordinal_listing skipped: %s\n", result.c_str());
        return 0;
    }
    // the requests of one listing, as the peer recorded them
    const size_t before_woc = scripted::requests(woc_path).size(), before_ord = scripted::requests(ord_path).size();
    tw_vorn_list_ordinals(rows, true, false);
    std::vector<std::string> urls;
    for (const auto& [path, before] : {std::pair{woc_path, before_woc}, std::pair{ord_path, before_ord}}) {
        const json recorded = scripted::requests(path);
        for (size_t i = before; i < recorded.size(); ++i) urls.push_back(scripted::https_url(recorded[i]["path"].get<std::string>()));
    }
    const auto list_once = [&] { sink = sink + tw_vorn_list_ordinals(rows, true, false).size() + rows.size(); };
    // the TLS handshakes steady listings need: the peer's connections that served five of them
    const size_t counted_woc = scripted::requests(woc_path).size(), counted_ord = scripted::requests(ord_path).size();
    for (int i = 0; i < 5; ++i) list_once();
    std::set<int64_t> handshakes;
    for (const auto& [path, before] : {std::pair{woc_path, counted_woc}, std::pair{ord_path, counted_ord}}) {
        const json recorded = scripted::requests(path);
        for (size_t i = before; i < recorded.size(); ++i) handshakes.insert(recorded[i]["conn"].get<int64_t>());
    }
    // the same requests, one after another on one reused connection, each reply parsed when it is JSON
    CURL* bare_handle = curl_easy_init();
    std::string bare_body;
    curl_easy_setopt(bare_handle, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(bare_handle, CURLOPT_WRITEDATA, &bare_body);
    curl_easy_setopt(bare_handle, CURLOPT_ACCEPT_ENCODING, "");
    apply_tls_trust(bare_handle);
    const auto bare_once = [&] {
        for (const std::string& url : urls) {
            bare_body.clear();
            curl_easy_setopt(bare_handle, CURLOPT_URL, url.c_str());
            curl_easy_perform(bare_handle);
            sink = sink + json::parse(bare_body, nullptr, false).size();
        }
    };
    bare_once();  // the bare connection's own handshake stays out of the figures
    // Listing and baseline take turns, so a change in the machine's load falls on both alike; each
    // figure is the median of its turns.
    std::vector<double> listing_times, bare_times;
    const auto measuring_start = std::chrono::steady_clock::now();
    while (listing_times.size() < 15 ||
           std::chrono::duration<double>(std::chrono::steady_clock::now() - measuring_start).count() < 6.0) {
        listing_times.push_back(seconds_of(list_once));
        bare_times.push_back(seconds_of(bare_once));
    }
    curl_easy_cleanup(bare_handle);
    const double listing = median(listing_times), bare = median(bare_times);
    std::printf("ordinal_listing_%d_owned_%d_lots %.1f ms baseline %.1f ms ratio %.2f (%zu rows, %zu requests, %zu TLS handshakes over five steady listings; the first listing of the process %.0f ms)\n",
                kOwned, kLots, listing * 1e3, bare * 1e3, listing / bare, rows.size(), urls.size(), handshakes.size(), first * 1e3);
    return 0;
}
