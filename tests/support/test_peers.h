// Where the loopback peers of this test run are (from $QM_TEST_PEERS/peers.env, written by
// scripts/test-peers.sh), and a client for the scripted HTTPS peer's control paths.
#pragma once

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <string>

struct TestPeers {
    bool available = false;
    std::string dir;          // as the test process can open it (Z:\... under Wine)
    std::string ca_file;
    int https_port = 0, http_port = 0;
    int imap_port = 0, imaps_port = 0, smtp_port = 0, smtps_port = 0;
    int smtp_small_port = 0;     // the sink's STARTTLS listener that announces SIZE 4096
    int scripted_smtp_port = 0;  // tests/peers/scripted_smtp.py (plain SMTP, slow or stalling DATA)
    int scripted_imap_port = 0;  // tests/peers/scripted_imap.py (TLS); its logs in dir + "/imap-log"
    std::string smtp_out;
    std::string smtps_465_host;  // address of the implicit-TLS sink on port 465; empty when it could not bind
    std::string house_ip;     // empty when the pinned listener on port 443 could not be opened
    std::string house_host;
};

// Parsed once per process.
const TestPeers& test_peers();

// A unix path from the peers' file, as this process opens it.
std::string native_path(const std::string& unix_path);

#define QM_REQUIRE_PEERS()                                                                   \
    do {                                                                                     \
        if (!test_peers().available) GTEST_SKIP() << "loopback peers are not running";       \
    } while (0)

// The scripted HTTPS peer. Paths made by unique_path() are private to the running test case, since
// every case runs as its own process in parallel with the others.
namespace scripted {
std::string unique_path(const std::string& suffix);
// A tag of this process. The peer keeps its routes and request log for its whole life, so names
// carrying it keep a case that runs again (ctest --repeat) from reading what its earlier run left.
const std::string& run_tag();
std::string https_url(const std::string& path);
std::string http_url(const std::string& path);
// Sets the replies of one route; fails the test when the peer does not take it.
void route(const std::string& method, const std::string& path, const nlohmann::json& replies);
// The same for requests whose Host header (without its port) is `host` only.
void route_on_host(const std::string& host, const std::string& method, const std::string& path,
                   const nlohmann::json& replies);
// Recorded requests whose path starts with `prefix`.
nlohmann::json requests(const std::string& prefix);
}  // namespace scripted
