// Native twin for the sanitizer build: the same replace over POSIX calls.
#include "core/state_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Descriptors are stored plus one: descriptor 0 becomes 1, so a null handle still means that
// nothing is open.
int descriptor(void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1; }
void* as_handle(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd + 1)); }

}  // namespace

void AtomicFileWriter::open_temp() {
    // O_TRUNC empties a temporary file left by an interrupted write; 0600 keeps a newly created
    // one to its owner.
    int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        ok_ = false;
        done_ = true;  // nothing was created, so nothing is to be deleted
        return;
    }
    handle_ = as_handle(fd);
}

bool AtomicFileWriter::put(const char* data, size_t size) {
    const int fd = descriptor(handle_);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A short write goes on from where it stopped: 4 of 10 bytes taken leaves 6 to write from
        // data + 4.
        done += static_cast<size_t>(n);
    }
    return true;
}

void AtomicFileWriter::sync_temp() { fsync(descriptor(handle_)); }

bool AtomicFileWriter::finish_temp() {
    const int fd = descriptor(handle_);
    bool ok = fsync(fd) == 0;
    // close stands before ok so that it runs even when fsync failed.
    ok = close(fd) == 0 && ok;
    handle_ = nullptr;
    return ok;
}

bool AtomicFileWriter::move_temp() { return std::rename(temp_.c_str(), path_.c_str()) == 0; }

bool AtomicFileWriter::link_name(const std::string& existing, const std::string& link) {
    // link fails when the new name already exists, so replace_path removes that name first.
    return ::link(existing.c_str(), link.c_str()) == 0;
}

void AtomicFileWriter::remove_name(const std::string& name) { unlink(name.c_str()); }

void AtomicFileWriter::let_go(const std::string& name) { remove_name(name); }  // freed by this unlink

void AtomicFileWriter::drop_temp() {
    // After finish_temp the handle is null, so a failed move only deletes the name.
    if (handle_) close(descriptor(handle_));
    handle_ = nullptr;
    unlink(temp_.c_str());
}

void make_folder(const std::string& path) { mkdir(path.c_str(), 0700); }
