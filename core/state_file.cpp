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

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path), temp_(path + ".new") {
    open_temp();
    if (ok_) buffer_.reserve(kWriteBlock);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!done_) drop_temp();
}

void AtomicFileWriter::write(const char* data, size_t size) {
    if (!ok_) return;
    if (buffer_.size() + size > kWriteBlock) {
        drain();
        if (size >= kWriteBlock) {
            ok_ = ok_ && put(data, size);
            return;
        }
    }
    buffer_.append(data, size);
}

void AtomicFileWriter::drain() {
    if (ok_ && !buffer_.empty()) ok_ = put(buffer_.data(), buffer_.size());
    buffer_.clear();
}

bool AtomicFileWriter::commit() {
    if (done_) return false;
    drain();
    done_ = true;
    if (ok_ && finish_temp()) return true;
    ok_ = false;
    drop_temp();
    return false;
}

bool replace_file_atomically(const std::string& path, const std::string& text) {
    AtomicFileWriter out(path);
    out.write(text);
    return out.commit();
}
