/*
 * Cuts typed recipient text into trimmed addresses, keeping the first spelling of each and the
 * order they were typed in.
 */
#include "letters/skrit_send_standin.h"

#include "core/text_helpers.h"

std::vector<std::string> split_addresses(const std::string& text) {
    std::vector<std::string> out;
    std::string piece;
    auto add = [&] {
        size_t a = piece.find_first_not_of(" \t"), b = piece.find_last_not_of(" \t");
        std::string t = a == std::string::npos ? std::string() : piece.substr(a, b - a + 1);
        piece.clear();
        if (t.empty()) return;
        // Compared in lower case but stored as typed: "Ann@x; ann@x" leaves only "Ann@x".
        for (const std::string& e : out)
            if (lower_copy(e) == lower_copy(t)) return;
        out.push_back(t);
    };
    for (char c : text) {
        if (c == ',' || c == ';' || c == '\r' || c == '\n')
            add();
        else
            piece += c;
    }
    add();
    return out;
}
