// The public avatar of a paymail: its URL from the house service's public profile, and the picture
// bytes. Pictures come only from the house host, so painting the letter list never makes the program
// contact a host that a correspondent chose. Blocking network; any worker; no shared state.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// A picture body longer than this is dropped.
inline constexpr size_t avatar_byte_limit = 1500000;

// Two texts handed to the main window by a worker: the paymail asked about and either the picture
// bytes (avatars) or the house paymail found (the identity search). The receiver frees it.
struct PaymailReply {
    std::string paymail;
    std::string value;
};
void free_avatar_result(PaymailReply* payload);
// A reply owned until it is posted, then freed with free_avatar_result.
using PaymailReplyPtr = std::unique_ptr<PaymailReply, void (*)(PaymailReply*)>;

// The profile's "avatar" (GET "/api/bsvalias/public-profile/" + paymail at the house) when it is an
// https URL on the house host itself; empty otherwise, for a paymail without "@" or outside the
// paymail grammar, and without a house.
std::string avatar_url(const std::string& paymail);

// True for the start of a PNG, JPEG, GIF or WebP file.
bool is_avatar_picture(const std::string& bytes);

// The picture of `address` from its public profile at the house. Empty unless 1 to
// avatar_byte_limit bytes of a picture came back from the house host itself.
std::string fetch_avatar_bytes(const std::string& address);
