/*
 * Checks that protect_secret and unprotect_secret undo each other and that a text which cannot be
 * opened gives an empty string instead of an error.
 */
#include "core/secrets.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

TEST(Secrets, EmptyAndUnopenableTextsGiveEmpty) {
    EXPECT_EQ(protect_secret(""), "");
    EXPECT_EQ(unprotect_secret(""), "");
    EXPECT_EQ(unprotect_secret("not base64 at all!"), "");
    EXPECT_EQ(unprotect_secret("aHVudGVyMg=="), "") << "valid Base64 of plain text is no blob";
    // The decoder alone reads this text, so the empty answer above comes from the unprotecting
    // step.
    EXPECT_EQ(secret_base64_decode("aHVudGVyMg=="), "hunter2");
    EXPECT_EQ(secret_base64_decode("***"), "");
    // A blob in the layout Windows writes, bound to a master key that no user here has.
    std::string foreign = read_test_file("core/foreign_dpapi_blob.txt");
    ASSERT_FALSE(foreign.empty());
    EXPECT_FALSE(secret_base64_decode(foreign).empty());
    EXPECT_EQ(unprotect_secret(foreign), "");
}

TEST(Secrets, ProtectedTextIsOneBase64LineFreshEachTime) {
    const std::string secret = "p\xC3\xA4ss word\n with a line break";
    std::string a = protect_secret(secret);
    std::string b = protect_secret(secret);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b) << "each blob carries fresh randomness";
    for (const std::string& t : {a, b}) {
        // The length 3 is given so that the zero byte is searched for too; a plain literal would
        // end before it.
        EXPECT_EQ(t.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
        EXPECT_EQ(t.find(secret), std::string::npos);
        EXPECT_EQ(t.size() % 4, 0u);
        EXPECT_EQ(unprotect_secret(t), secret);
    }
}
