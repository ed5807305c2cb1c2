#include "core/state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

FileRead read_whole_file(const std::string& path, std::string& bytes) {
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno == ENOENT ? FileRead::missing : FileRead::unreadable;
    // Sized once from the file's length, so a large file is not copied while the string grows.
    const size_t chunk = 4096;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (!ec) bytes.reserve(static_cast<size_t>(size) + chunk);
    for (;;) {
        size_t at = bytes.size();
        bytes.resize(at + chunk);
        size_t n = std::fread(bytes.data() + at, 1, chunk, f);
        bytes.resize(at + n);
        if (n == 0) break;
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? FileRead::unreadable : FileRead::ok;
}

namespace {

// Large enough that the per-call cost of the platform write disappears, small beside any state file
// worth streaming.
constexpr size_t kWriteBlock = 1 << 20;
// Written bytes that start an early flush: the disk then works while the writer still produces
// the file, rather than all at once at the end.
constexpr size_t kEarlyFlushBytes = 64u << 20;

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path), temp_(path + ".new") {
    open_temp();
    if (ok_) buffer_.reserve(kWriteBlock);
}

AtomicFileWriter::~AtomicFileWriter() {
    wait_early_flush();
    if (!done_) drop_temp();
}

void AtomicFileWriter::write(const char* data, size_t size) {
    if (!ok_) return;
    if (buffer_.size() + size > kWriteBlock) {
        drain();
        if (size >= kWriteBlock) {
            ok_ = ok_ && put(data, size);
            if (ok_) written(size);
            return;
        }
    }
    buffer_.append(data, size);
}

void AtomicFileWriter::drain() {
    if (ok_ && !buffer_.empty()) {
        ok_ = put(buffer_.data(), buffer_.size());
        if (ok_) written(buffer_.size());
    }
    buffer_.clear();
}

void AtomicFileWriter::written(size_t size) {
    unflushed_ += size;
    if (unflushed_ < kEarlyFlushBytes || early_flush_running_.load()) return;
    wait_early_flush();
    unflushed_ = 0;
    early_flush_running_.store(true);
    try {
        early_flush_ = std::thread([this] {
            sync_temp();
            early_flush_running_.store(false);
        });
    } catch (...) {
        early_flush_running_.store(false);  // no thread: commit's flush does it all
    }
}

void AtomicFileWriter::wait_early_flush() {
    if (early_flush_.joinable()) early_flush_.join();
}

bool AtomicFileWriter::commit() {
    if (done_) return false;
    drain();
    wait_early_flush();  // the handle is closed below
    done_ = true;
    if (ok_ && finish_temp() && replace_path()) return true;
    ok_ = false;
    drop_temp();
    return false;
}

// A move over a file frees the replaced file's blocks inside the move. Under Wine the move is made by
// the wineserver, which every window thread waits on meanwhile: 0.7 s of a frozen window for a file
// of 1.1 GB (and as long again for any cut of it the server makes). So the replaced file keeps a
// second name across the move, and is let go under it here, where its blocks are freed on this
// thread.
bool AtomicFileWriter::replace_path() {
    const std::string old = path_ + ".old";
    // Left by a write cut short, it may still name the current file: only its name goes.
    remove_name(old);
    // A small file is freed in no time, so only a large one gets the second name (none when there
    // is no file yet, or this disk has no links).
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    const bool linked = !ec && size >= kLetGoApart && link_name(path_, old);
    const bool moved = move_temp();
    if (linked) {
        // Never freed while it still names the file that stays.
        if (moved) let_go(old);
        else remove_name(old);
    }
    return moved;
}

bool replace_file_atomically(const std::string& path, const std::string& text) {
    AtomicFileWriter out(path);
    out.write(text);
    return out.commit();
}
