// Secrets leave no copy in freed memory: every block this test program frees while a secret is
// watched is searched for it. The Windows build replaces operator delete to see each block before
// it goes back to the heap (_msize gives its size); the sanitizer build keeps its own allocator.
#ifdef _WIN32

#include "wallet/bip39_words.h"
#include "wallet/bitcoin_primitives.h"
#include "wallet/file_ops.h"
#include "wallet/hd_keys.h"
#include "wallet/signed_message.h"
#include "wallet/wallet_files.h"

#include "support/test_data.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Watched byte strings; only this thread's frees are searched.
thread_local const std::vector<Bytes>* watched = nullptr;
thread_local int found_in_freed = 0;

void search_block(void* p) {
    if (!p || !watched) return;
    const size_t size = _msize(p);
    const uint8_t* block = static_cast<const uint8_t*>(p);
    for (const Bytes& needle : *watched)
        if (!needle.empty() && size >= needle.size() &&
            std::search(block, block + size, needle.begin(), needle.end()) != block + size)
            ++found_in_freed;
}

struct Watch {
    std::vector<Bytes> needles;
    // Build the list before: the temporaries of a braced list are freed after the constructor runs.
    explicit Watch(std::vector<Bytes>&& n) : needles(std::move(n)) {
        found_in_freed = 0;
        watched = &needles;
    }
    ~Watch() { watched = nullptr; }
    int found() const { return found_in_freed; }
};

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

// The default operator new allocates with malloc here, so the replaced delete frees with free; the
// compiler cannot see that pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    search_block(p);
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

TEST(SecretWipe, WifKeyAndItsDigitsAreWiped) {
    const Bytes key = hex_decode("1c4b7e2a9d05f3368ae1b27c4d90e85f36a2cb71d4e80f9236b5c7a1e0d48f27");
    std::string wif;
    std::string reversed;
    {
        std::vector<Bytes> needles{Bytes(key.begin(), key.begin() + 16), Bytes(key.begin() + 16, key.end())};
        Watch watch(std::move(needles));
        wif = make_wif(key);
        EXPECT_EQ(watch.found(), 0) << "a copy of the key was freed unwiped";
    }
    ASSERT_EQ(wif.size(), 52u);
    reversed.assign(wif.rbegin(), wif.rend());
    std::string again;
    {
        std::vector<Bytes> needles{text_bytes(reversed.substr(0, 24)), text_bytes(wif.substr(0, 24))};
        Watch watch(std::move(needles));
        again = make_wif(key);
        EXPECT_EQ(watch.found(), 0) << "the WIF's digits were freed unwiped";
    }
    EXPECT_EQ(again, wif);
    wipe_string(wif);
    wipe_string(again);
}

TEST(SecretWipe, SignedMessageLeavesNoDecodedKey) {
    const std::string key_hex = "1c4b7e2a9d05f3368ae1b27c4d90e85f36a2cb71d4e80f9236b5c7a1e0d48f27";
    const Bytes key = hex_decode(key_hex);
    std::string signature;
    {
        std::vector<Bytes> needles{key};
        Watch watch(std::move(needles));
        ASSERT_TRUE(sign_bitcoin_message(key_hex, "a letter", signature));
        EXPECT_EQ(watch.found(), 0);
    }
}

TEST(SecretWipe, PhraseCheckLeavesNoWordIndexes) {
    const std::string phrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
    // the first two and first four indexes, as the check's list holds them while it grows
    std::vector<int> indexes;
    for (const char* word : {"legal", "winner", "thank", "year"}) indexes.push_back(bip39_word_index(word));
    auto as_bytes = [&](size_t n) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(indexes.data());
        return Bytes(p, p + n * sizeof(int));
    };
    std::vector<Bytes> needles{as_bytes(2), as_bytes(4)};
    Watch watch(std::move(needles));
    EXPECT_TRUE(mnemonic_is_valid(phrase));
    EXPECT_EQ(watch.found(), 0);
}

TEST(SecretWipe, FileReadLeavesNoStreamCopies) {
    ScopedDataRoot data;
    std::string secret;
    for (int i = 0; i < 400; ++i) secret += "mnemonic-" + std::to_string(i * 7919 % 10007) + " ";
    const std::string path = data.root + "/secret.json";
    ASSERT_TRUE(write_file_text(path, secret));
    std::string text;
    {
        std::vector<Bytes> needles{text_bytes(secret.substr(0, 32)), text_bytes(secret.substr(secret.size() - 32))};
        Watch watch(std::move(needles));
        ASSERT_TRUE(read_file_text(path, text));
        EXPECT_EQ(watch.found(), 0);
    }
    EXPECT_EQ(text, secret);
    wipe_string(text);
}

#endif
