// Whole-file reads and atomic whole-file replacement for the state file. No state; any thread (the
// state file itself is only written by one thread at a time).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

enum class FileRead { ok, missing, unreadable };

// Reads the whole file in 4096-byte chunks into `bytes`.
FileRead read_whole_file(const std::string& path, std::string& bytes);

// Writes `text` to path + ".new" and moves it over `path` in one atomic replace that is flushed to
// disk before returning. On any failure the file at `path` is untouched, no ".new" file is left,
// and the result is false.
bool replace_file_atomically(const std::string& path, const std::string& text);

// The same replace with the text handed over in pieces as it is produced, so a large file never
// exists whole in memory: open, any number of write calls, then commit. A writer destroyed without
// a successful commit deletes its ".new" file and leaves `path` untouched. One thread at a time.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False once anything failed (the ".new" file could not be created, or a write fell short).
    bool ok() const { return ok_; }
    // Buffers the bytes and writes them out in large blocks.
    void write(const char* data, size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Writes what is buffered, flushes to disk and moves the file over `path`; true when it is there.
    bool commit();
    // A replaced file of at least kLetGoApart bytes is let go after the move, on the writing
    // thread (see replace_path); a smaller one goes with the move.
    static constexpr unsigned long long kLetGoApart = 16ull << 20;

private:
    void drain();
    bool put(const char* data, size_t size);  // the platform write of one block
    void written(size_t size);                // counts what put wrote, flushing early now and then
    void wait_early_flush();
    void open_temp();
    void sync_temp();    // the platform flush to disk, while the file stays open (any thread)
    bool finish_temp();  // flush and close
    bool move_temp();    // the atomic move of the closed ".new" file over `path`
    bool replace_path();
    void drop_temp();    // close if open, delete
    // The platform calls on names that replace_path needs: a second name for a file, the removal of
    // one name, and the removal of a file's last name with its blocks freed on the calling thread.
    static bool link_name(const std::string& existing, const std::string& link);
    static void remove_name(const std::string& name);
    static void let_go(const std::string& name);

    std::string path_;
    std::string temp_;
    std::string buffer_;
    void* handle_ = nullptr;  // the platform's file handle or descriptor
    bool ok_ = true;
    bool done_ = false;
    // A large file goes to disk while the rest is still being produced: every so often a helper
    // thread flushes what was written so far, so commit's flush finds little left to do.
    size_t unflushed_ = 0;
    std::thread early_flush_;
    std::atomic<bool> early_flush_running_{false};
};

// Creates one folder; an existing folder is fine. The result is not needed by the callers.
void make_folder(const std::string& path);
