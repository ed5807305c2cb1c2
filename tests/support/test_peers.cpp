/*
 * Reads the peers' addresses once into a shared TestPeers and talks to the scripted HTTPS peer
 * over libcurl. Routes are posted as JSON to a control path and recorded requests are fetched back
 * by path prefix, both through control_call, which takes its port and CA from test_peers(). Names
 * built from the test's name and run_tag() keep the cases apart on that long-lived peer.
 */
#include "support/test_peers.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>

namespace {

// Splits at the first '=', so a value may hold more of them; lines without one are skipped and a
// repeated key keeps its last value. A file that can't be opened gives an empty map, which
// test_peers() takes as no peers.
std::map<std::string, std::string> read_env_file(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// libcurl write callback: returning anything but the full byte count would make the transfer fail.
size_t append(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// A null `post` makes this a GET. `reply` collects the body whatever the status, so a refusal can
// be shown to the tester, but only a finished transfer with status 200 counts as success.
bool control_call(const std::string& path, const std::string* post, std::string& reply) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    std::string url = "https://localhost:" + std::to_string(test_peers().https_port) + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, test_peers().ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // libcurl keeps this pointer without copying the text, so `post` must stay unchanged until the
    // transfer is done.
    if (post) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post->c_str());
    long status = 0;
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK && status == 200;
}

}  // namespace

std::string native_path(const std::string& unix_path) {
#ifdef _WIN32
    if (!unix_path.empty() && unix_path[0] == '/') return "Z:" + unix_path;
#endif
    return unix_path;
}

const TestPeers& test_peers() {
    // On each early return the ports are 0 and `available` is false, which is what
    // QM_REQUIRE_PEERS tests.
    static const TestPeers peers = [] {
        TestPeers p;
        const char* dir = std::getenv("QM_TEST_PEERS");
        if (!dir || !*dir) return p;
        p.dir = native_path(dir);
        auto env = read_env_file(p.dir + "/peers.env");
        if (env.empty()) return p;
        // Indexing the map with a key the file lacks yields "", so a missing port becomes 0 and a
        // missing host stays empty.
        p.ca_file = native_path(env["CA"]);
        p.https_port = std::atoi(env["HTTPS_PORT"].c_str());
        p.http_port = std::atoi(env["HTTP_PORT"].c_str());
        p.imap_port = std::atoi(env["IMAP_PORT"].c_str());
        p.imaps_port = std::atoi(env["IMAPS_PORT"].c_str());
        p.scripted_imap_port = std::atoi(env["SCRIPTED_IMAP_PORT"].c_str());
        p.smtp_port = std::atoi(env["SMTP_PORT"].c_str());
        p.smtps_port = std::atoi(env["SMTPS_PORT"].c_str());
        p.smtp_small_port = std::atoi(env["SMTP_SMALL_PORT"].c_str());
        p.scripted_smtp_port = std::atoi(env["SCRIPTED_SMTP_PORT"].c_str());
        p.smtp_out = native_path(env["SMTP_OUT"]);
        p.smtps_465_host = env["SMTPS465_HOST"];
        p.house_ip = env["HOUSE_IP"];
        p.house_host = env["HOUSE_HOST"];
        p.available = p.https_port > 0;
        return p;
    }();
    return peers;
}

namespace scripted {

std::string unique_path(const std::string& suffix) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    // Parameterised tests have '/' in their names; replacing it keeps the whole name one path
    // segment.
    for (char& c : name)
        if (c == '/') c = '_';
    return "/t/" + name + "-" + run_tag() + "/" + suffix;
}

const std::string& run_tag() {
    static const std::string tag = [] {
        // base 36, short enough for a name inside a paymail or a host label
        auto n = static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count());
        std::string out;
        // Digits come out lowest first and are put in front: 37 gives 1, then 1 again, so "11".
        for (; n; n /= 36) out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
        return out;
    }();
    return tag;
}

std::string https_url(const std::string& path) {
    return "https://localhost:" + std::to_string(test_peers().https_port) + path;
}

std::string http_url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(test_peers().http_port) + path;
}

void route(const std::string& method, const std::string& path, const nlohmann::json& replies) {
    route_on_host("", method, path, replies);
}

void route_on_host(const std::string& host, const std::string& method, const std::string& path,
                   const nlohmann::json& replies) {
    nlohmann::json route{{"method", method}, {"path", path}, {"replies", replies}};
    if (!host.empty()) route["host"] = host;
    std::string body = route.dump();
    std::string reply;
    // ASSERT_TRUE returns from the function on failure, which is why the route functions return
    // void.
    ASSERT_TRUE(control_call("/__script", &body, reply)) << "the scripted peer refused a route: " << reply;
}

nlohmann::json requests(const std::string& prefix) {
    std::string reply;
    // The prefix travels as a query value, so characters such as '&' or '/' have to be escaped.
    char* escaped = curl_easy_escape(nullptr, prefix.c_str(), static_cast<int>(prefix.size()));
    bool ok = control_call(std::string("/__requests?prefix=") + escaped, nullptr, reply);
    curl_free(escaped);
    if (!ok) return nlohmann::json::array();
    return nlohmann::json::parse(reply, nullptr, false);
}

}  // namespace scripted
