// Every heap block counted, so a benchmark can tell the peak of live bytes a step holds. It replaces
// the global operator new and delete: include it in one file of a benchmark only (each benchmark is
// one file).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace heap_counter {

inline std::atomic<size_t> live{0};
inline std::atomic<size_t> peak{0};
constexpr size_t kHeader = 16;  // keeps the block's size, and the alignment of new

inline void* counted_alloc(size_t size) noexcept {
    void* p = std::malloc(size + kHeader);
    if (!p) return nullptr;
    *static_cast<size_t*>(p) = size;
    const size_t now = live.fetch_add(size) + size;
    size_t highest = peak.load();
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {
    }
    return static_cast<char*>(p) + kHeader;
}

inline void* counted_or_throw(size_t size) {
    void* p = counted_alloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

inline void counted_free(void* q) noexcept {
    if (!q) return;
    void* p = static_cast<char*>(q) - kHeader;
    live.fetch_sub(*static_cast<size_t*>(p));
    std::free(p);
}

}  // namespace heap_counter

// Heap bytes `body` holds at its worst moment beyond what was live before it, what it returns
// included.
template <typename Body>
size_t peak_of(Body body) {
    const size_t before = heap_counter::live.load();
    heap_counter::peak.store(before);
    body();
    return heap_counter::peak.load() - before;
}

void* operator new(size_t size) { return heap_counter::counted_or_throw(size); }
void* operator new[](size_t size) { return heap_counter::counted_or_throw(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return heap_counter::counted_alloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return heap_counter::counted_alloc(size); }
void operator delete(void* p) noexcept { heap_counter::counted_free(p); }
void operator delete[](void* p) noexcept { heap_counter::counted_free(p); }
void operator delete(void* p, size_t) noexcept { heap_counter::counted_free(p); }
void operator delete[](void* p, size_t) noexcept { heap_counter::counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap_counter::counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap_counter::counted_free(p); }
