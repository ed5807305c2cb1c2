// The memory the HTML parser builds its tree in, held to a budget. Pieces of one size share blocks
// and carry no header: a block knows its piece size, so a piece costs only its own bytes (rounded
// to 8 from 64 bytes up). What is given back is reused by the next piece of that size, and a
// block whose pieces are all given back goes back to the heap (but for a size's last small one),
// so the tree can be released piece by piece while it is read. Pieces over 4 KiB are taken alone.
// Pieces under 8 bytes are packed byte-wise: a piece of n bytes is aligned to the largest power of
// two that divides n (up to 8), which is all any object of that size needs.
// A short letter's tree is too small to fill a block for each of the hundred-odd sizes it uses, so
// for a tree expected under kSharedBlockTree bytes the pieces up to 256 bytes share blocks sized
// from what is still to come instead: each piece is rounded to 8 bytes and 8-aligned, a bitmap in
// the block marks where pieces start (one bit per 8 bytes), and given-back pieces are reused by
// size, or cut when none of the size is free; the room a full block has left is such a piece too.
// One parse, one thread. take throws ParseOverBudget when the budget or the heap runs out; the
// arena frees everything it holds when it goes, whatever was given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ParseOverBudget {};

// Trees expected smaller than this are built in shared blocks (above).
inline constexpr size_t kSharedBlockTree = size_t{512} << 10;

class ParseArena {
public:
    // `tree`: the size the tree is expected to reach (view/markup_shape.h), which sizes the
    // blocks; 0 for blocks of one piece size throughout. A wrong guess costs room, never a piece.
    explicit ParseArena(size_t budget, size_t tree = 0);
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;
    ~ParseArena();

    // Bytes of blocks held now, and at most so far.
    size_t held() const { return held_; }
    size_t peak() const { return peak_; }

    void* take(size_t n);
    // A null pointer, or one this arena did not hand out, is ignored.
    void give_back(void* piece);

    // Gives the blocks that hold no piece back to the heap, those kept for reuse too: for when no
    // more pieces will be taken (the parse is over).
    void drop_empty_blocks();

    // The parser's allocator and deallocator, with the arena as their user data.
    static void* allocate(void* arena, size_t n) { return static_cast<ParseArena*>(arena)->take(n); }
    static void release(void* arena, void* piece) { static_cast<ParseArena*>(arena)->give_back(piece); }

private:
    struct Block;
    struct Kind {
        Block* open = nullptr;  // blocks with a free piece or room left
        size_t bytes = 0;       // held in blocks of this size
    };
    static constexpr size_t kKinds = 64 + (1024 - 64) / 8 + (4096 - 1024) / 64;
    static constexpr size_t kSharedMax = 256;  // the largest piece a shared block holds

    Block* new_block(size_t kind, size_t bytes);
    void drop_block(Block* block);
    void open_block(Kind& kind, Block* block);
    void close_block(Kind& kind, Block* block);
    Block* block_of(const void* piece) const;
    void charge(size_t bytes);
    void* take_shared(size_t n);
    void push_free(size_t granules, void* piece);
    void* pop_free(size_t granules);
    static void mark_start(Block* block, size_t offset);
    void give_back_shared(Block* block, char* piece);
    void drop_shared(Block* block);

    size_t budget_;
    size_t held_ = 0;
    size_t peak_ = 0;
    size_t shared_tree_ = 0;   // the tree expected; 0: no shared blocks
    size_t shared_taken_ = 0;  // bytes of shared blocks taken so far
    Block* shared_ = nullptr;  // the shared block new pieces are cut from
    void* free_[kSharedMax / 8 + 1] = {};  // given-back shared pieces by their size in 8 bytes, linked
    uint64_t free_sizes_ = 0;              // a bit for each size of free_ that holds a piece
    std::vector<Block*> by_address_;  // every block, sorted by address
    Kind kinds_[kKinds];
};
