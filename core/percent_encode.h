// Percent-encoding of bytes for URLs, form bodies and RFC 5987 header values. Pure; any thread.
#pragma once

#include <string>

// The text as URL-encoded bytes: ASCII letters, digits, "-", ".", "_", "~" and the bytes of
// `also_keep` stay, every other byte becomes %XX (upper-case hex).
std::string percent_encode(const std::string& text, const char* also_keep = "");
