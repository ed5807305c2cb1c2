/*
 * Opens a protected text with the Windows call itself instead of unprotect_secret, so the stored
 * format is checked and not just the round trip.
 */
#include "core/secrets.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>

#include <string>

TEST(SecretsWin, BlobIsDpapiOfThisUserDescribedPennart) {
    std::string blob = secret_base64_decode(protect_secret("hunter2"));
    ASSERT_FALSE(blob.empty());
    DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    LPWSTR description = nullptr;
    ASSERT_TRUE(CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pbData), out.cbData), "hunter2");
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(description, L"Pennart");
    // CryptUnprotectData allocates both buffers, and the caller must release each with LocalFree.
    LocalFree(description);
    LocalFree(out.pbData);
}
