/*
 * Polls the sink's folder for a message holding a marker, 100 rounds 50 ms apart, and picks single
 * header values out of such a message.
 */
#include "support/sink_mail.h"

#include "support/test_peers.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

std::string received_with(const std::string& marker) {
    for (int i = 0; i < 100; ++i) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(test_peers().smtp_out, ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            std::string text = ss.str();
            if (text.find(marker) != std::string::npos) return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

std::string header_of(const std::string& eml, const std::string& name) {
    // The leading line break keeps "To" from matching inside "X-Rcpt-To: "; the very first line
    // has none before it, so the next step tests it apart.
    size_t p = eml.find("\r\n" + name + ": ");
    if (p == std::string::npos) p = eml.rfind(name + ": ", 0) == 0 ? 0 : std::string::npos;
    else p += 2;
    if (p == std::string::npos) return {};
    size_t start = p + name.size() + 2;
    return eml.substr(start, eml.find("\r\n", start) - start);
}
