// The C++ heap of the Windows executables. The process heap has one lock, and under Wine threads
// that allocate at the same moment queue on it: two threads making small blocks run ten times
// slower than one. So each thread takes one of a fixed set of private heaps, chosen by its id, and a
// block remembers its heap in a header in front of it, so that any thread can give it back. The
// heaps live as long as the process, because a block may outlive the thread that made it.
//
// This file is linked into an executable as an object, never pulled from an archive, so that a
// program with an allocator of its own (a test that watches freed blocks, a benchmark that counts
// them) keeps it.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {

constexpr size_t kHeaps = 16;
// The header keeps the block's heap and the 16-byte alignment that new promises.
constexpr size_t kHeader = 16;
static_assert(kHeader >= sizeof(HANDLE) && kHeader % alignof(std::max_align_t) == 0);

std::atomic<HANDLE> heaps[kHeaps];

HANDLE heap_for_this_thread() noexcept {
    // Thread ids are multiples of four; neighbours land on neighbouring heaps.
    std::atomic<HANDLE>& slot = heaps[(GetCurrentThreadId() >> 2) % kHeaps];
    HANDLE heap = slot.load(std::memory_order_acquire);
    if (heap) return heap;
    HANDLE made = HeapCreate(0, 0, 0);
    if (!made) return GetProcessHeap();
    HANDLE expected = nullptr;
    if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    HeapDestroy(made);  // another thread of the same slot came first
    return expected;
}

void* allocate(size_t size) noexcept {
    if (size > SIZE_MAX - kHeader) return nullptr;
    HANDLE heap = heap_for_this_thread();
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, size + kHeader));
    if (!block) return nullptr;
    *reinterpret_cast<HANDLE*>(block) = heap;
    return block + kHeader;
}

void* allocate_or_throw(size_t size) {
    for (;;) {
        if (void* p = allocate(size)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocate_or_null(size_t size) noexcept {
    try {
        return allocate_or_throw(size);
    } catch (...) {
        return nullptr;
    }
}

void release(void* p) noexcept {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    HeapFree(*reinterpret_cast<HANDLE*>(block), 0, block);
}

}  // namespace

void* operator new(size_t size) { return allocate_or_throw(size); }
void* operator new[](size_t size) { return allocate_or_throw(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
