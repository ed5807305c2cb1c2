#include "view/parse_arena.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>

namespace {

constexpr uint16_t kBig = 0xffff;
constexpr size_t kMaxSmall = 4096;
// A size's next block is a sixteenth of what that size holds already, within these bounds: the
// room a block leaves unused stays a small part of the tree, for a short letter as for a long one.
constexpr size_t kMinBlock = 256;
constexpr size_t kMaxBlock = size_t{16} << 10;
// An emptied block goes back to the heap unless it is its size's last and no larger than this, so
// that the parser's short-lived buffers do not take a block from the heap and back every time.
constexpr size_t kKeptBlock = 1024;
// A shared block is as large as the shared blocks before it, but no more than half the tree still
// to come, within these bounds: the first ones small, as the page is written while the first
// blocks are still held (the tree goes back in the order it was built, a block at a time); the
// middle ones large, so their records and bitmaps cost little; the last ones small again, so the
// room the last one leaves unused is small too.
constexpr size_t kMinShared = 512;
constexpr size_t kMaxShared = size_t{64} << 10;

// Exact sizes up to 64 bytes (the parser's short strings and small records), multiples of 8 up to
// 1 KiB, multiples of 64 up to kMaxSmall.
size_t kind_of(size_t n) {
    if (n <= 64) return n - 1;
    if (n <= 1024) return 64 + (n - 65) / 8;
    return 64 + 120 + (n - 1025) / 64;
}

size_t piece_of(size_t kind) {
    if (kind < 64) return std::max<size_t>(kind + 1, 4);  // a free piece holds a 4-byte link
    if (kind < 64 + 120) return (kind - 64 + 1) * 8 + 64;
    return (kind - 64 - 120 + 1) * 64 + 1024;
}

}  // namespace

// Sits at the start of its block; the pieces follow. Offsets are from the block's start, and a
// free piece holds the offset of the next one (0: none). A shared block has no free list of its
// own; a bitmap of where its pieces start follows the record.
struct ParseArena::Block {
    Block* prev_open = nullptr;
    Block* next_open = nullptr;
    uint32_t bytes = 0;
    uint16_t kind = 0;  // kBig: one piece of its own; kShared: pieces of any size up to kSharedMax
    bool open = false;
    uint32_t live = 0;
    uint32_t free = 0;
    uint32_t next = 0;  // first piece never handed out

    char* base() { return reinterpret_cast<char*>(this); }
};

namespace {

constexpr uint16_t kShared = 0xfffe;
constexpr size_t kHeader = 40;  // the block's record, a multiple of 8 so that pieces stay aligned

// A shared block's bitmap: one bit for each 8 bytes after it, set where a piece starts.
size_t bitmap_words(size_t bytes) { return ((bytes - kHeader) / 8 + 64) / 65; }
size_t first_shared_piece(size_t bytes) { return kHeader + 8 * bitmap_words(bytes); }

}  // namespace

ParseArena::ParseArena(size_t budget, size_t tree) : budget_(budget) {
    if (tree > 0 && tree < kSharedBlockTree) shared_tree_ = tree;
}

ParseArena::~ParseArena() {
    for (Block* block : by_address_) ::operator delete(block);
}

void ParseArena::charge(size_t bytes) {
    if (bytes > budget_ - std::min(held_, budget_)) throw ParseOverBudget{};
    held_ += bytes;
    peak_ = std::max(peak_, held_);
}

ParseArena::Block* ParseArena::new_block(size_t kind, size_t bytes) {
    static_assert(sizeof(Block) <= kHeader && kHeader % 8 == 0);
    charge(bytes);
    void* memory = ::operator new(bytes, std::nothrow);
    if (!memory) {
        held_ -= bytes;
        throw ParseOverBudget{};
    }
    Block* block = new (memory) Block{};
    block->bytes = static_cast<uint32_t>(bytes);
    block->kind = static_cast<uint16_t>(kind);
    block->next = kHeader;
    auto at = std::upper_bound(by_address_.begin(), by_address_.end(), block, std::less<Block*>());
    try {
        by_address_.insert(at, block);
    } catch (const std::bad_alloc&) {
        held_ -= bytes;
        ::operator delete(memory);
        throw ParseOverBudget{};
    }
    return block;
}

void ParseArena::drop_block(Block* block) {
    if (block->open) close_block(kinds_[block->kind], block);
    auto at = std::lower_bound(by_address_.begin(), by_address_.end(), block, std::less<Block*>());
    by_address_.erase(at);
    held_ -= block->bytes;
    if (block->kind < kKinds) kinds_[block->kind].bytes -= block->bytes;
    ::operator delete(block);
}

void ParseArena::open_block(Kind& kind, Block* block) {
    block->open = true;
    block->prev_open = nullptr;
    block->next_open = kind.open;
    if (kind.open) kind.open->prev_open = block;
    kind.open = block;
}

void ParseArena::close_block(Kind& kind, Block* block) {
    block->open = false;
    (block->prev_open ? block->prev_open->next_open : kind.open) = block->next_open;
    if (block->next_open) block->next_open->prev_open = block->prev_open;
    block->prev_open = block->next_open = nullptr;
}

ParseArena::Block* ParseArena::block_of(const void* piece) const {
    const auto* p = static_cast<const char*>(piece);
    auto at = std::upper_bound(by_address_.begin(), by_address_.end(), p,
                               [](const char* a, Block* b) { return std::less<const char*>()(a, b->base()); });
    if (at == by_address_.begin()) return nullptr;
    Block* block = *(at - 1);
    if (!std::less<const char*>()(p, block->base() + block->bytes) || p < block->base() + kHeader) return nullptr;
    return block;
}

void ParseArena::push_free(size_t granules, void* piece) {
    std::memcpy(piece, &free_[granules], sizeof piece);
    free_[granules] = piece;
    free_sizes_ |= uint64_t{1} << granules;
}

void* ParseArena::pop_free(size_t granules) {
    void* piece = free_[granules];
    std::memcpy(&free_[granules], piece, sizeof piece);
    if (!free_[granules]) free_sizes_ &= ~(uint64_t{1} << granules);
    return piece;
}

void ParseArena::mark_start(Block* block, size_t offset) {
    const size_t bit = (offset - first_shared_piece(block->bytes)) / 8;
    block->base()[kHeader + bit / 8] |= static_cast<char>(1u << (bit % 8));
}

void* ParseArena::take_shared(size_t n) {
    const size_t granules = (n + 7) / 8;
    if (free_[granules]) {
        void* piece = pop_free(granules);
        ++block_of(piece)->live;
        return piece;
    }
    // A larger given-back piece is cut, the rest of it staying free for a later piece.
    if (const uint64_t larger = free_sizes_ >> (granules + 1)) {
        const size_t found = granules + 1 + static_cast<size_t>(std::countr_zero(larger));
        char* piece = static_cast<char*>(pop_free(found));
        Block* block = block_of(piece);
        char* rest = piece + granules * 8;
        mark_start(block, static_cast<size_t>(rest - block->base()));
        push_free(found - granules, rest);
        ++block->live;
        return piece;
    }
    Block* block = shared_;
    if (!block || block->next + granules * 8 > block->bytes) {
        // The room the block has left is a free piece for a later, smaller one.
        if (block) {
            const size_t rest = (block->bytes - block->next) / 8;
            if (rest > 0) {
                mark_start(block, block->next);
                push_free(rest, block->base() + block->next);
                block->next += static_cast<uint32_t>(rest * 8);
            }
        }
        // Past the tree expected, blocks grow again with what the guess missed, so a guess far too
        // small costs no more blocks than a right one.
        const size_t to_come = shared_tree_ - std::min(shared_tree_, shared_taken_);
        const size_t bytes = to_come > 0 ? std::min(shared_taken_, std::max(to_come / 2, kMinShared))
                                         : (shared_taken_ - shared_tree_) / 2;
        block = new_block(kShared, std::clamp(bytes, kMinShared, kMaxShared));
        shared_taken_ += block->bytes;
        block->next = static_cast<uint32_t>(first_shared_piece(block->bytes));
        std::memset(block->base() + kHeader, 0, block->next - kHeader);
        std::swap(shared_, block);
        if (block && block->live == 0) drop_shared(block);
        block = shared_;
    }
    const size_t offset = block->next;
    mark_start(block, offset);
    block->next += static_cast<uint32_t>(granules * 8);
    ++block->live;
    return block->base() + offset;
}

void ParseArena::give_back_shared(Block* block, char* piece) {
    const size_t first = first_shared_piece(block->bytes);
    const size_t offset = static_cast<size_t>(piece - block->base());
    const auto* bitmap = reinterpret_cast<const unsigned char*>(block->base() + kHeader);
    auto starts = [&](size_t bit) { return (bitmap[bit / 8] >> (bit % 8)) & 1u; };
    if (offset < first || (offset - first) % 8 != 0 || offset >= block->next || !starts((offset - first) / 8)) return;
    // The piece runs to where the next one starts, or to the block's unused room.
    size_t end = offset + 8;
    while (end < block->next && !starts((end - first) / 8)) end += 8;
    push_free((end - offset) / 8, piece);
    --block->live;
    if (block->live == 0 && block != shared_) drop_shared(block);
}

void ParseArena::drop_shared(Block* block) {
    const char* from = block->base();
    const char* to = from + block->bytes;
    free_sizes_ = 0;
    for (size_t granules = 0; granules < std::size(free_); ++granules) {
        void*& head = free_[granules];
        void* piece = head;
        head = nullptr;
        while (piece) {
            void* after;
            std::memcpy(&after, piece, sizeof after);
            const char* at = static_cast<const char*>(piece);
            if (std::less<const char*>()(at, from) || !std::less<const char*>()(at, to)) {
                std::memcpy(piece, &head, sizeof head);
                head = piece;
            }
            piece = after;
        }
        if (head) free_sizes_ |= uint64_t{1} << granules;
    }
    drop_block(block);
}

void ParseArena::drop_empty_blocks() {
    for (size_t i = by_address_.size(); i-- > 0;) {
        Block* block = by_address_[i];
        if (block->live == 0 && block->kind != kShared) drop_block(block);
    }
}

void* ParseArena::take(size_t n) {
    if (n == 0) n = 1;
    if (shared_tree_ && n <= kSharedMax) return take_shared(n);
    if (n > kMaxSmall) {
        if (n > budget_ || n > UINT32_MAX - 2 * kHeader) throw ParseOverBudget{};
        Block* block = new_block(kBig, kHeader + ((n + 7) & ~size_t{7}));
        block->live = 1;
        return block->base() + kHeader;
    }
    const size_t k = kind_of(n);
    const size_t piece = piece_of(k);
    Kind& kind = kinds_[k];
    Block* block = kind.open;
    if (!block) {
        const size_t target = std::clamp(kind.bytes / 16, kMinBlock, kMaxBlock);
        const size_t fewest = piece <= 256 && !shared_tree_ ? 4 : 1;
        const size_t pieces = std::max<size_t>((target - kHeader) / piece, fewest);
        block = new_block(k, kHeader + pieces * piece);
        kind.bytes += block->bytes;
        open_block(kind, block);
    }
    uint32_t offset;
    if (block->free) {
        offset = block->free;
        std::memcpy(&block->free, block->base() + offset, sizeof block->free);
    } else {
        offset = block->next;
        block->next += static_cast<uint32_t>(piece);
    }
    ++block->live;
    if (!block->free && block->next + piece > block->bytes) close_block(kind, block);
    return block->base() + offset;
}

void ParseArena::give_back(void* piece) {
    if (!piece) return;
    Block* block = block_of(piece);
    if (!block) return;
    if (block->kind == kBig) {
        drop_block(block);
        return;
    }
    if (block->kind == kShared) {
        give_back_shared(block, static_cast<char*>(piece));
        return;
    }
    Kind& kind = kinds_[block->kind];
    const auto offset = static_cast<uint32_t>(static_cast<char*>(piece) - block->base());
    std::memcpy(piece, &block->free, sizeof block->free);
    block->free = offset;
    --block->live;
    if (!block->open) open_block(kind, block);
    if (block->live == 0 && (kind.open != block || block->next_open || block->bytes > kKeptBlock))
        drop_block(block);
}
