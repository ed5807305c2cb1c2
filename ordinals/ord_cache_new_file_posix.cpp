/*
 * Makes a file under its final name, with O_EXCL refusing an existing one, and unlinks it when
 * writing, flushing or closing fails.
 */
#include "ordinals/ord_cache_new_file.h"

#include <fcntl.h>
#include <unistd.h>

bool create_new_cache_file(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) unlink(path.c_str());
    return ok;
}
