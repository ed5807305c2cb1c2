// The first ordinal listing of a process, over the wallet of the listing benchmark (2,000 owned
// inscriptions with cached content and 200 token lots, instant indexer on loopback): each run is a
// child process of this one on the same data root, timing its first listing and then its steady
// listing (the kept answers warm), which is the baseline. The first run finds no pack of the cache's
// answers, as after an update from a version without one; the later runs find the pack it left.
#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "ordinal_bench_wallet.h"
#include "ordinals/ordinal_listing.h"
#include "wallet/file_ops.h"
#include "wallet/tls_trust.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

namespace {

double listing_ms() {
    std::vector<TwVornOrdRow> rows;
    const auto t0 = std::chrono::steady_clock::now();
    const std::string result = tw_vorn_list_ordinals(rows, true, false);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return result.empty() ? ms : -1;
}

// One bare request on a handle of its own: the process's TLS trust store is built on the first.
double trust_ms(const std::string& url) {
    const auto t0 = std::chrono::steady_clock::now();
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, (url + "/warm").c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    apply_tls_trust(handle);
    curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// In the child: the first listing, then the best of three steady ones, into the figures file.
int child(const std::string& woc_path, const std::string& ord_path, const std::string& figures) {
    woc_base = scripted::https_url(woc_path);
    ordinals_base = scripted::https_url(ord_path);
    if (!ordinal_bench::set_up_wallet(ord_path, false)) return 2;
    const double trust = trust_ms(woc_base);
    const double first = listing_ms();
    double steady = 1e30;
    for (int i = 0; i < 3; ++i) steady = std::min(steady, listing_ms());
    std::ofstream(figures) << first << " " << steady << " " << trust << "\n";
    return first < 0 || steady < 0 ? 3 : 0;
}

bool run_child(const std::string& args, double& first, double& steady, double& trust, const std::string& figures) {
    char self[MAX_PATH * 2] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = "\"" + std::string(self) + "\" --child " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    delete_file(figures);
    if (!CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    WaitForSingleObject(pi.hProcess, 600000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::ifstream in(figures);
    return code == 0 && (in >> first >> steady >> trust);
}

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const TestPeers& peers = test_peers();
    if (!peers.available) {
        std::printf("ordinal_first_listing skipped: no loopback peers (QM_TEST_PEERS)\n");
        return 0;
    }
    tls_test_ca_file = peers.ca_file;
    if (argc == 5 && std::string(argv[1]) == "--child") return child(argv[2], argv[3], argv[4]);

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string root = std::string(temp) + "qm_first_listing_bench_" + std::to_string(GetCurrentProcessId());
    make_folders(root);
    SetEnvironmentVariableA("LOCALAPPDATA", root.c_str());
    const std::string woc_path = scripted::unique_path("first-woc"), ord_path = scripted::unique_path("first-ord");
    if (!ordinal_bench::set_up_wallet(ord_path, true)) {
        std::printf("ordinal_first_listing skipped: the test phrase gives no keys\n");
        return 0;
    }
    const std::string figures = root + "\\figures.txt", args = woc_path + " " + ord_path + " \"" + figures + "\"";
    double unpacked = 0, unpacked_steady = 0, trust = 0;
    if (!run_child(args, unpacked, unpacked_steady, trust, figures)) {
        std::printf("ordinal_first_listing skipped: the listing of the child process failed\n");
        return 0;
    }
    for (int run = 1; run <= 2; ++run) {
        double first = 0, steady = 0;
        if (!run_child(args, first, steady, trust, figures)) {
            std::printf("ordinal_first_listing: the listing of the child process failed\n");
            return 0;
        }
        std::printf("ordinal_first_listing_%d_owned_%d_lots %.1f ms baseline %.1f ms ratio %.2f (run %d; the baseline is the "
                    "steady listing of the same process; with no pack yet the first listing took %.1f ms; before the first listing the "
                    "process's TLS trust set-up took %.1f ms)\n",
                    ordinal_bench::kOwned, ordinal_bench::kLots, first, steady, first / steady, run, unpacked, trust);
    }
    return 0;
}

#else
int main() {
    std::printf("the first-listing benchmark starts Windows child processes under Wine only\n");
    return 0;
}
#endif
