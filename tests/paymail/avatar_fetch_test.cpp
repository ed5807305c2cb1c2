/*
 * Drives the avatar fetch against a scripted peer that answers for the house host, and checks the
 * picture test and the URL builder beside it. Each row scripts a profile reply and, where needed,
 * a picture reply, then fetches by paymail and compares the bytes; an empty result stands for a
 * refusal. Routes must be in place before the fetch, and the peer's request log, read after the
 * rows, shows which hosts were contacted.
 */
#include "paymail/avatar_fetch.h"

#include "core/service_settings.h"
#include "paymail/paymail_test_support.h"
#include "support/test_peers.h"
#include "wallet/wallet_test_hooks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// The PNG signature and 24 zero bytes, 32 in all: enough for a check that reads the head and does
// not decode the picture.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(24, '\0');

// Replies are scripted as JSON, which cannot hold raw picture bytes, hence base64. Three bytes
// become four letters, Man giving TWFu; a remainder is padded, M giving TQ== and Ma giving TWE=.
std::string b64(const std::string& bytes) {
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // A char may be signed, and without the uint8_t casts a byte such as 0x89 would spread
        // ones over the bits above it.
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += t[(v >> s) & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? t[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

TEST(AvatarFetch, PictureSignatures) {
    EXPECT_TRUE(is_avatar_picture(kPng));
    EXPECT_TRUE(is_avatar_picture("\xff\xd8\xff\xe0 jpeg"));
    EXPECT_TRUE(is_avatar_picture("GIF89a..."));
    EXPECT_TRUE(is_avatar_picture(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)));
    for (const std::string& no : {std::string(), std::string("<html>"), std::string("RIFF\x10\0\0\0WAVE", 12),
                                  std::string("\x89PNG", 4), std::string("<svg xmlns=")})
        EXPECT_FALSE(is_avatar_picture(no));
}

// Every profile and picture sits at the house under this case's own paths.
TEST(AvatarFetch, ProfilesAndPicturesFromTheHouseOnly) {
    QM_REQUIRE_HOUSE();
    HouseAtPeer house;
    const std::string base = "https://" + house_host;
    const std::string pics = scripted::unique_path("pic/");
    const std::string big(avatar_byte_limit + 1, 'x');
    // Padded to the limit itself, which is still accepted.
    const std::string exact = kPng + std::string(avatar_byte_limit - kPng.size(), '\0');
    struct Row {
        const char* what;
        json profile;  // the public-profile reply
        json picture;  // the reply at the row's picture path; null: none
        std::string bytes;
    } rows[] = {
        {"png", {{"json", {{"avatar", "{pic}"}}}}, {{"body_b64", b64(kPng)}}, kPng},
        {"exactly the cap", {{"json", {{"avatar", "{pic}"}}}}, {{"body_b64", b64(exact)}}, exact},
        {"one byte more", {{"json", {{"avatar", "{pic}"}}}}, {{"body", big}}, ""},
        {"not a picture", {{"json", {{"avatar", "{pic}"}}}}, {{"body", "<html>hi</html>"}}, ""},
        {"truncated answer", {{"json", {{"avatar", "{pic}"}}}}, {{"body_b64", b64(kPng)}, {"cut", 4}}, ""},
        {"plain http", {{"json", {{"avatar", "http://" + house_host + "/x.png"}}}}, nullptr, ""},
        {"another host", {{"json", {{"avatar", "https://www." + house_host + "/x.png"}}}}, nullptr, ""},
        {"profile not JSON", {{"body", "{oops"}}, nullptr, ""},
        {"redirect away", {{"json", {{"avatar", "{pic}"}}}}, {{"redirect", "https://www." + house_host + "/x.png"}}, ""},
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string paymail = "av" + std::to_string(i) + "-" + std::to_string(test_peers().https_port) + "@" + house_host;
        // The counter moves on only here, after the paymail has used it, so row 0 gets both av0
        // and 0.png.
        const std::string pic = pics + std::to_string(i++) + ".png";
        std::string profile = row.profile.dump();
        // The profile is edited as text so that the placeholder is found at any depth; 5 is the
        // length of {pic}. The broken {oops profile survives the parse below because it is only a
        // string inside the reply.
        for (size_t at; (at = profile.find("{pic}")) != std::string::npos;) profile.replace(at, 5, base + pic);
        scripted::route_on_host(house_host, "GET", "/api/bsvalias/public-profile/" + paymail,
                                json::array({json::parse(profile)}));
        if (!row.picture.is_null()) scripted::route_on_host(house_host, "GET", pic, json::array({row.picture}));
        // Comparing to a bool keeps a failure from printing whole pictures; gtest evaluates the
        // streamed size, and with it the second fetch, only on failure.
        EXPECT_EQ(fetch_avatar_bytes(paymail) == row.bytes, true) << fetch_avatar_bytes(paymail).size();
    }
    EXPECT_TRUE(scripted::requests("/x.png").empty());  // nothing was asked of another host or over http
    // A paymail on another host: only the house is asked about it, never the host itself.
    const std::string other = "av-" + std::to_string(test_peers().https_port) + ".quillet.test";
    house_pin_test_hosts.push_back(other);
    // With a document scripted for the other host, a request sent there by mistake would be
    // answered and appear in the log checked below.
    scripted::route_on_host(other, "GET", "/.well-known/bsvalias", json::array({{{"json", {{"capabilities", json::object()}}}}}));
    EXPECT_EQ(fetch_avatar_bytes("ann@" + other), "");
    house_pin_test_hosts.clear();
    for (const auto& r : scripted::requests("/"))
        EXPECT_EQ(r["headers"]["host"].get<std::string>().find(other), std::string::npos) << r["path"];
    EXPECT_EQ(scripted::requests("/api/bsvalias/public-profile/ann@" + other).size(), 1u);
    EXPECT_EQ(avatar_url("no-at-sign"), "");
    // A slash in the alias would change the path of the profile request, so no URL is built.
    EXPECT_EQ(avatar_url("../x@" + house_host), "");
}
