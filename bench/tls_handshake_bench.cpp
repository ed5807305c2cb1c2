// Sixteen TLS handshakes at once against the loopback implicit-TLS SMTP sink with the program's trust
// (the system roots and the test CA), next to the same handshakes trusting the test CA alone: the
// cost the system store adds to a handshake when a process opens many connections together.
// Needs the peers of scripts/test-peers.sh with QM_TEST_PEERS naming their folder (scripts/bench).
#include "core/core_test_hooks.h"
#include "support/test_peers.h"
#include "wallet/tls_trust.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Seconds until the slowest of `n` handshakes begun together is done; -1 when one failed.
double handshakes_at_once(const std::string& url, int n, bool system_roots) {
    std::vector<double> took(static_cast<size_t>(n), -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            CURL* curl = curl_easy_init();
            if (!curl) return;
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 120L);
            apply_tls_trust(curl, system_roots);
            const auto t0 = std::chrono::steady_clock::now();
            if (curl_easy_perform(curl) == CURLE_OK)
                took[static_cast<size_t>(i)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            curl_easy_cleanup(curl);
        });
    for (std::thread& t : threads) t.join();
    if (std::find(took.begin(), took.end(), -1.0) != took.end()) return -1;
    return *std::max_element(took.begin(), took.end());
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const TestPeers& peers = test_peers();
    if (!peers.available) {
        std::printf("tls_handshakes_16_at_once skipped: no loopback peers (QM_TEST_PEERS)\n");
        return 0;
    }
    tls_test_ca_file = peers.ca_file;
    const std::string url = "smtps://127.0.0.1:" + std::to_string(peers.smtps_port);
    handshakes_at_once(url, 1, true);  // the trust store is built once per process, not per run
    std::vector<double> with_system, test_only;
    for (int i = 0; i < 5; ++i) {
        with_system.push_back(handshakes_at_once(url, 16, true));
        test_only.push_back(handshakes_at_once(url, 16, false));
    }
    std::sort(with_system.begin(), with_system.end());
    std::sort(test_only.begin(), test_only.end());
    const double a = with_system[2], b = test_only[2];
    if (a < 0 || b < 0) {
        std::printf("tls_handshakes_16_at_once failed: a handshake did not complete\n");
        return 1;
    }
    std::printf("tls_handshakes_16_at_once %.0f ms test-CA-only %.0f ms ratio %.2f (slowest of 16, median of 5)\n",
                a * 1000, b * 1000, a / b);
    curl_global_cleanup();
    return 0;
}
