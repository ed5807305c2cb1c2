// Handing a worker's heap record to the thread that will free it. `post` gets the raw record and
// answers whether the receiver now owns it (a queued window message, say); when it does not, the
// record is freed here with its own deleter, so a record is never lost nor freed twice. No Win32;
// any thread.
#pragma once

#include <memory>
#include <utility>

template <class T, class Free, class Post>
bool hand_over(std::unique_ptr<T, Free> record, Post&& post) {
    if (!std::forward<Post>(post)(static_cast<void*>(record.get()))) return false;
    record.release();
    return true;
}
