// One page of 200 summaries and a full UID SEARCH from the loopback Dovecot's 20,000-letter folder,
// next to the same IMAP commands sent raw over the same kind of connection and read without parsing.
// Needs the peers of scripts/test-peers.sh started with QM_PEERS_BIG=1 and QM_TEST_PEERS naming
// their folder (scripts/bench does both).
#include "bench_timing.h"
#include "core/core_test_hooks.h"
#include "core/service_settings.h"
#include "mail/imap_folders.h"
#include "mail/imap_search.h"
#include "mail/imap_session.h"
#include "mail/mail_test_hooks.h"
#include "mail/socket_wait.h"
#include "support/test_peers.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Timings of the mail layer's folder page and UID search are set against fixed lists of IMAP
// commands whose replies are read but not parsed. Two kinds of comparison are made: whole runs
// that include opening the connection, and exchanges whose clock starts once the session is open.
// A first page request warms the server and supplies the letter count from which the raw FETCH
// ranges are built, so it has to come before the command lists. Each figure is the median of
// several rounds, and the ratio divides parsed time by raw time, so above 1 means the parsing side
// is slower.
double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sends one command and reads until a line starting with its tag, looking at nothing else.
bool raw_exchange(ImapSession& s, const std::string& command, size_t& bytes) {
    // Taking the number from the session's own counter keeps tags from repeating on a connection.
    std::string tag = "pn" + std::to_string(++s.tag_counter);
    std::string line = tag + " " + command + "\r\n";
    curl_socket_t sock = CURL_SOCKET_BAD;
    curl_easy_getinfo(s.handle, CURLINFO_ACTIVESOCKET, &sock);
    size_t sent = 0;
    // curl_easy_send may accept part of the line, so the loop goes on from the first unsent byte.
    while (sent < line.size()) {
        size_t n = 0;
        CURLcode rc = curl_easy_send(s.handle, line.data() + sent, line.size() - sent, &n);
        // The handle doesn't block: CURLE_AGAIN means the socket isn't ready yet, so the loop
        // waits on it instead of spinning.
        if (rc == CURLE_AGAIN) {
            wait_socket(sock, true, 20);
            continue;
        }
        if (rc != CURLE_OK || n == 0) return false;
        sent += n;
    }
    std::string buf;
    std::string marker = "\n" + tag + " ";
    char chunk[8192];
    for (;;) {
        size_t n = 0;
        CURLcode rc = curl_easy_recv(s.handle, chunk, sizeof chunk, &n);
        if (rc == CURLE_AGAIN) {
            wait_socket(sock, false, 20);
            continue;
        }
        // Zero bytes with CURLE_OK means the server closed the connection, so the tagged line
        // can't come any more.
        if (rc != CURLE_OK || n == 0) return false;
        size_t from = buf.size() > marker.size() ? buf.size() - marker.size() : 0;
        buf.append(chunk, n);
        size_t p = buf.find(marker, from);
        // When the server sends no untagged lines first, the tag opens the reply with no newline
        // before it, and the marker alone would not match.
        bool at_start = buf.compare(0, tag.size() + 1, tag + " ") == 0;
        if (at_start) p = 0;
        if (p != std::string::npos && buf.find('\n', p + 1) != std::string::npos) {
            bytes += buf.size();
            return true;
        }
    }
}

}  // namespace

int main() {
    // libcurl's global set-up comes before any handle is made, and the matching clean-up is the
    // last step of a full run.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const TestPeers& peers = test_peers();
    if (!peers.available) {
        std::printf("imap_page_200 skipped: no loopback peers (QM_TEST_PEERS)\n");
        return 0;
    }
    tls_test_ca_file = peers.ca_file;
    // In curl's connect-to form, host and port are followed by the ones really dialled. The
    // settings below can thus name localhost and port 993 while the connection goes to the test
    // peer's own port.
    imap_test_connect_to = {"localhost:993:127.0.0.1:" + std::to_string(peers.imaps_port)};
    MailSettings s;
    s.imap_host = "localhost";
    s.imap_port = 993;
    s.user = "qm-bench";
    s.pass = "qm-secret";

    std::vector<MessageSummary> page;
    uint64_t seen = 0, lowest = 0, total = 0;
    bool more = false;
    // first pass: Dovecot builds its index and caches
    std::string error = list_folder_page(s, 0, 0, 200, 0, page, seen, more, lowest, total);
    // Besides skipping a missing folder, this bound keeps the unsigned total - 199 below from
    // wrapping.
    if (!error.empty() || total < 20000) {
        std::printf("imap_page_200 skipped: the 20,000-letter folder is not there (%s, %llu letters)\n", error.c_str(),
                    static_cast<unsigned long long>(total));
        return 0;
    }
    SearchCriteria all;
    std::string folder;
    std::vector<uint64_t> uids;
    imap_search_uids(s, all, folder, uids);

    std::vector<std::string> page_commands = {"STATUS \"INBOX\" (MESSAGES)", "SELECT \"INBOX\"", "UID SEARCH UID *",
                                              "SEARCH ALL"};
    // Ten ranges of 20 sequence numbers cover the newest 200 letters: with a total of 20,000 they
    // run from 19801:19820 to 19981:20000.
    for (uint64_t a = total - 199; a <= total; a += 20)
        page_commands.push_back("FETCH " + std::to_string(a) + ":" + std::to_string(a + 19) + " " + kSummaryItems);
    std::vector<std::string> search_commands = {"LIST \"\" \"*\"", "SELECT \"INBOX\"", "UID SEARCH ALL"};

    // the same connection life as the parsed runs: open, the commands, close
    auto raw_run = [&](const std::vector<std::string>& commands) {
        // The clock starts before the connection is opened and is read after it is closed, as a
        // whole parsed run is timed too. A failure gives -1.0 in place of a time.
        double t0 = now_s();
        ImapSession r;
        if (!imap_open(s, r).empty()) return -1.0;
        size_t bytes = 0;
        for (const auto& c : commands)
            if (!raw_exchange(r, c, bytes)) return -1.0;
        close_imap_session(r);
        return now_s() - t0;
    };

    // the exchange alone, connection already open: the session layer with its parsing against raw reads
    auto parsed_exchange = [&](const std::vector<std::string>& commands) {
        ImapSession r;
        if (!imap_open(s, r).empty()) return -1.0;
        // The session is already open here, so the connection and login are left out of the time.
        double t0 = now_s();
        std::string reply;
        std::vector<MessageSummary> list;
        for (const auto& c : commands) {
            if (!imap_command(r, c, reply).empty()) return -1.0;
            // FETCH replies add to the summaries and SEARCH replies replace the UID list; the
            // others, such as STATUS and SELECT, are read without further parsing here.
            if (c.rfind("FETCH", 0) == 0)
                parse_fetch_reply(reply, list);
            else if (c.find("SEARCH") != std::string::npos)
                uids = parse_search_reply(reply);
        }
        sort_summaries_by_uid(list);
        return now_s() - t0;
    };
    auto raw_exchange_only = [&](const std::vector<std::string>& commands) {
        ImapSession r;
        if (!imap_open(s, r).empty()) return -1.0;
        size_t bytes = 0;
        double t0 = now_s();
        for (const auto& c : commands)
            if (!raw_exchange(r, c, bytes)) return -1.0;
        return now_s() - t0;
    };
    std::vector<double> ex_parsed, ex_raw;
    // Even rounds run the parsed side first and odd rounds the raw side, five of each.
    for (int i = 0; i < 10; ++i) {  // alternating which goes first, so server caches favour neither
        if (i % 2) ex_raw.push_back(raw_exchange_only(page_commands));
        ex_parsed.push_back(parsed_exchange(page_commands));
        if (i % 2 == 0) ex_raw.push_back(raw_exchange_only(page_commands));
    }

    std::vector<double> parsed_page, raw_page, parsed_search, raw_search;
    for (int i = 0; i < 9; ++i) {
        double t0 = now_s();
        list_folder_page(s, 0, 0, 200, 0, page, seen, more, lowest, total);
        parsed_page.push_back(now_s() - t0);
        raw_page.push_back(raw_run(page_commands));
        t0 = now_s();
        // This refills the UID list that parsed_exchange overwrote, so the count printed at the
        // end comes from this search.
        imap_search_uids(s, all, folder, uids);
        parsed_search.push_back(now_s() - t0);
        raw_search.push_back(raw_run(search_commands));
    }
    double pp = median(parsed_page), rp = median(raw_page);
    double ps = median(parsed_search), rs = median(raw_search);
    std::printf("imap_page_200 %.2f ms raw %.2f ms ratio %.2f (%zu summaries)\n", pp * 1000, rp * 1000, pp / rp, page.size());
    // With ten samples, median takes index 5 of the sorted times, the upper of the two middle
    // ones.
    double ep = median(ex_parsed), er = median(ex_raw);
    std::printf("imap_page_200_exchange %.2f ms raw %.2f ms ratio %.2f (connection already open)\n", ep * 1000, er * 1000,
                ep / er);
    std::printf("imap_uid_search_all %.2f ms raw %.2f ms ratio %.2f (%zu UIDs)\n", ps * 1000, rs * 1000, ps / rs, uids.size());
    curl_global_cleanup();
    return 0;
}
