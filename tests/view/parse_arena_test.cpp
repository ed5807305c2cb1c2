#include "view/parse_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Piece {
    unsigned char* at;
    size_t size;
    unsigned char mark;
};

Piece take_marked(ParseArena& arena, size_t size, unsigned char mark) {
    auto* at = static_cast<unsigned char*>(arena.take(size));
    std::memset(at, mark, size);
    return {at, size, mark};
}

bool intact(const Piece& p) {
    for (size_t i = 0; i < p.size; ++i)
        if (p.at[i] != p.mark) return false;
    return true;
}

size_t alignment_needed(size_t size) {
    size_t low = size & (~size + 1);
    return low < 8 ? low : 8;
}

}  // namespace

TEST(ParseArena, PiecesOfEverySizeAreAlignedAndApart) {
    ParseArena arena(size_t{256} << 20);
    std::vector<Piece> pieces;
    // Every small size (exact, by 8, by 64) and a few taken alone, twice over so blocks fill.
    for (int round = 0; round < 2; ++round) {
        for (size_t size = 1; size <= 4200; ++size)
            pieces.push_back(take_marked(arena, size, static_cast<unsigned char>(size * 7 + round)));
        pieces.push_back(take_marked(arena, 70000, static_cast<unsigned char>(0xA5 + round)));
    }
    for (const Piece& p : pieces) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.at) % alignment_needed(p.size), 0u) << p.size;
        ASSERT_TRUE(intact(p)) << p.size;
    }
    // Every other piece given back and taken again: the new ones overwrite nothing still held.
    std::vector<Piece> again;
    for (size_t i = 0; i < pieces.size(); i += 2) arena.give_back(pieces[i].at);
    for (size_t i = 0; i < pieces.size(); i += 2) again.push_back(take_marked(arena, pieces[i].size, 0x5A));
    for (size_t i = 1; i < pieces.size(); i += 2) ASSERT_TRUE(intact(pieces[i])) << pieces[i].size;
    for (const Piece& p : again) ASSERT_TRUE(intact(p)) << p.size;
}

TEST(ParseArena, GivenBackPiecesAreReusedAndEmptiedBlocksGoBack) {
    ParseArena arena(size_t{256} << 20);
    // A piece given back is the next one of its size.
    void* first = arena.take(40);
    arena.give_back(first);
    EXPECT_EQ(arena.take(40), first);
    arena.give_back(first);

    // The shape of a parse tree: records, short strings and lists interleaved in the order of the
    // letter. Given back in that order, as the page is written, the arena shrinks as it goes.
    std::vector<void*> tree;
    size_t needed = 0;
    for (int i = 0; i < 30000; ++i) {
        const size_t text = 1 + i % 23, list = size_t{8} << (i % 4);
        tree.push_back(arena.take(128));
        tree.push_back(arena.take(text));
        tree.push_back(arena.take(list));
        needed += 128 + std::max<size_t>(text, 4) + list;
    }
    const size_t full = arena.held();
    EXPECT_LE(full, needed * 11 / 10);  // no header per piece, little rounding
    for (size_t i = 0; i < tree.size() / 2; ++i) arena.give_back(tree[i]);
    EXPECT_LE(arena.held(), full * 6 / 10);
    for (size_t i = tree.size() / 2; i < tree.size(); ++i) arena.give_back(tree[i]);
    EXPECT_LE(arena.held(), size_t{64} << 10);
    EXPECT_EQ(arena.peak(), full);

    // Taking and giving back over and over holds no more than doing it once.
    for (int i = 0; i < 512; ++i) arena.give_back(arena.take(64 + i));
    const size_t once = arena.held();
    for (int i = 0; i < 100000; ++i) arena.give_back(arena.take(64 + i % 512));
    EXPECT_EQ(arena.held(), once);
}

TEST(ParseArena, TheBudgetEndsTheParseAndStrayPointersAreIgnored) {
    ParseArena arena(64 * 1024);
    EXPECT_THROW(arena.take(65 * 1024), ParseOverBudget);
    EXPECT_EQ(arena.held(), 0u);
    std::vector<void*> taken;
    try {
        for (;;) taken.push_back(arena.take(104));
    } catch (const ParseOverBudget&) {
    }
    EXPECT_GT(taken.size(), 400u);
    EXPECT_LE(arena.held(), 64u * 1024);

    // Null and pointers the arena never handed out change nothing.
    const size_t held = arena.held();
    int local = 0;
    std::vector<char> heap(64);
    arena.give_back(nullptr);
    arena.give_back(&local);
    arena.give_back(heap.data());
    EXPECT_EQ(arena.held(), held);

    // Once the tree is given back, the same budget serves again.
    for (void* p : taken) arena.give_back(p);
    std::vector<void*> again;
    for (size_t i = 0; i < taken.size(); ++i) again.push_back(arena.take(104));
    EXPECT_LE(arena.held(), 64u * 1024);
}

TEST(ParseArena, ASmallTreeSharesBlocksAndGivesThemBack) {
    ParseArena arena(size_t{64} << 20, size_t{200} << 10);
    // Every size a short letter's tree is made of, and a few larger ones that get blocks of their
    // own, three times over.
    std::vector<Piece> pieces;
    size_t needed = 0;
    for (int round = 0; round < 3; ++round) {
        for (size_t size = 1; size <= 256; ++size) {
            pieces.push_back(take_marked(arena, size, static_cast<unsigned char>(size * 3 + round)));
            needed += size;
        }
        for (size_t size : {300, 1000, 5000}) {
            pieces.push_back(take_marked(arena, size, static_cast<unsigned char>(round + 1)));
            needed += size;
        }
    }
    for (const Piece& p : pieces) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.at) % alignment_needed(p.size), 0u) << p.size;
        ASSERT_TRUE(intact(p)) << p.size;
    }
    EXPECT_LE(arena.held(), needed * 5 / 4 + 8192);  // pieces rounded to 8, and the blocks' records

    // Given back and taken again, the pieces come from what was given back, and the new ones
    // overwrite nothing still held.
    const size_t full = arena.held();
    std::vector<Piece> again;
    for (size_t i = 0; i < pieces.size(); i += 2) arena.give_back(pieces[i].at);
    for (size_t i = 0; i < pieces.size(); i += 2) again.push_back(take_marked(arena, pieces[i].size, 0x5A));
    EXPECT_EQ(arena.held(), full);
    for (size_t i = 1; i < pieces.size(); i += 2) ASSERT_TRUE(intact(pieces[i])) << pieces[i].size;
    for (const Piece& p : again) ASSERT_TRUE(intact(p)) << p.size;

    // A pointer into a piece, not at its start, is not a piece and changes nothing.
    ASSERT_EQ(pieces[15].size, 16u);
    arena.give_back(pieces[15].at + 8);
    EXPECT_TRUE(intact(pieces[15]));
    EXPECT_EQ(arena.held(), full);

    // All given back, the blocks go back to the heap but for the one pieces are cut from.
    for (size_t i = 1; i < pieces.size(); i += 2) arena.give_back(pieces[i].at);
    for (const Piece& p : again) arena.give_back(p.at);
    EXPECT_LE(arena.held(), size_t{72} << 10);
    EXPECT_EQ(arena.peak(), full);
}

// A short letter's tree reuses the room it gives back whatever the sizes: a given-back piece is
// cut for smaller ones. Once the parse is over, the blocks that hold nothing go back to the heap,
// those kept for the next piece of their size too.
TEST(ParseArena, GivenBackRoomIsCutForSmallerPiecesAndEmptyBlocksGoBackAfterTheParse) {
    ParseArena arena(size_t{64} << 20, size_t{100} << 10);
    std::vector<Piece> kept, given;
    for (int i = 0; i < 200; ++i) {
        kept.push_back(take_marked(arena, 24, 0x11));
        given.push_back(take_marked(arena, 256, 0x22));
    }
    for (const Piece& p : given) arena.give_back(p.at);
    const size_t held = arena.held();
    // A node, an attribute, a short list and a short string fill each piece given back exactly.
    std::vector<Piece> cut;
    for (int i = 0; i < 200; ++i)
        for (size_t size : {128, 104, 16, 8}) cut.push_back(take_marked(arena, size, static_cast<unsigned char>(size + i)));
    EXPECT_EQ(arena.held(), held);
    for (const Piece& p : kept) ASSERT_TRUE(intact(p));
    for (const Piece& p : cut) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.at) % alignment_needed(p.size), 0u) << p.size;
        ASSERT_TRUE(intact(p)) << p.size;
    }
    // Cut pieces are pieces like any other: given back and taken again, they serve their own size.
    for (size_t i = 0; i < cut.size(); i += 4) arena.give_back(cut[i].at);
    for (size_t i = 0; i < cut.size(); i += 4) cut[i] = take_marked(arena, 128, 0x33);
    EXPECT_EQ(arena.held(), held);
    for (const Piece& p : cut) ASSERT_TRUE(intact(p)) << p.size;

    // The parser's own state, larger than what shared blocks take, is given back as the parse ends.
    arena.give_back(arena.take(300));
    arena.give_back(arena.take(600));
    const size_t after_parse = arena.held();
    arena.drop_empty_blocks();
    EXPECT_LE(arena.held(), after_parse - 900);
    for (const Piece& p : kept) ASSERT_TRUE(intact(p));
    for (const Piece& p : cut) ASSERT_TRUE(intact(p));
    for (const Piece& p : kept) arena.give_back(p.at);
    for (const Piece& p : cut) arena.give_back(p.at);
    EXPECT_LE(arena.held(), size_t{64} << 10);  // the block pieces are cut from
}
