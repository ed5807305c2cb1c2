// The program's heap: blocks made on one thread and freed on another, the alignment new promises,
// and failures that throw or answer null as the standard forms must.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Block {
    unsigned char* bytes;
    size_t size;
    unsigned char fill;
};

}  // namespace

TEST(ThreadHeaps, BlocksMadeOnOneThreadAreFreedOnAnotherWithTheirBytesIntact) {
    constexpr int kThreads = 8;
    constexpr int kBlocks = 4000;
    std::vector<std::vector<Block>> made(kThreads);
    std::vector<std::thread> makers;
    for (int t = 0; t < kThreads; ++t) {
        makers.emplace_back([t, &made] {
            for (int i = 0; i < kBlocks; ++i) {
                const size_t size = (i * 37 + t) % 3000;  // zero included, and blocks past a page
                const auto fill = static_cast<unsigned char>(t * 31 + i);
                auto* bytes = new unsigned char[size];
                std::memset(bytes, fill, size);
                made[t].push_back({bytes, size, fill});
            }
        });
    }
    for (auto& m : makers) m.join();

    // Each thread frees the blocks of the next one, while making and freeing strings of its own.
    std::vector<int> damaged(kThreads, 0);
    std::vector<std::thread> freers;
    for (int t = 0; t < kThreads; ++t) {
        freers.emplace_back([t, &made, &damaged] {
            for (const Block& b : made[(t + 1) % kThreads]) {
                for (size_t k = 0; k < b.size; ++k)
                    if (b.bytes[k] != b.fill) {
                        ++damaged[t];
                        break;
                    }
                delete[] b.bytes;
                std::string own(64 + b.size % 200, 'q');
                if (own.back() != 'q') ++damaged[t];
            }
        });
    }
    for (auto& f : freers) f.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(damaged[t], 0) << "thread " << t;
}

TEST(ThreadHeaps, BlocksKeepTheAlignmentOfNewAndAreDistinct) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t size : {size_t{0}, size_t{0}, size_t{1}, size_t{7}, size_t{15}, size_t{16}, size_t{17}, size_t{4095},
                        size_t{65536}, size_t{1} << 20, size_t{3} << 20}) {
        blocks.emplace_back(new char[size]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back().get()) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u) << size;
    }
    EXPECT_NE(blocks[0].get(), blocks[1].get()) << "two empty blocks share an address";
}

TEST(ThreadHeaps, ARequestTooLargeThrowsOrAnswersNull) {
    volatile size_t past_any_heap = SIZE_MAX - 8;  // and past the header's room
    const size_t huge = past_any_heap;
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
    EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);

    // The new handler is asked before the request gives up; here it removes itself, so the next try fails.
    static int asked = 0;
    asked = 0;
    std::set_new_handler([] {
        ++asked;
        std::set_new_handler(nullptr);
    });
    EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
    EXPECT_EQ(asked, 1);
}
