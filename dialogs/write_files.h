// The file list of the e-mail write window: the checks for adding a file, in their fixed order (empty
// path, already listed, 8 files, unreadable or a folder, over 15 MB in total, a type mail does not
// send), and the chip labels. Pure over the list; the file system and the type rule come in as
// functions, so the platform file passes the real ones. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WriteFile {
    std::string path;  // UTF-8 full path
    std::string name;  // after the last backslash or slash; "attachment" when that is empty
    uint64_t size = 0;
};

inline constexpr size_t kMaxWriteFiles = 8;
inline constexpr uint64_t kMaxWriteBytes = 15ull * 1048576;

// What the file system says of a path: nothing when its attributes cannot be read.
struct FileFacts {
    bool folder = false;
    uint64_t size = 0;
};
using FileFactsReader = std::function<std::optional<FileFacts>(const std::string& path)>;
using DangerousName = std::function<bool(std::string_view name)>;

// Appends the file, or leaves the list unchanged and sets `error` to the sentence that refuses it.
bool add_write_file_checked(std::vector<struct WriteFile>& files, const std::string& path, const FileFactsReader& facts,
                            const DangerousName& dangerous, std::string& error);
// The name part of a path; "attachment" when empty.
std::string write_file_name(const std::string& path);
// The chip label: the name, then two spaces and whole MB (from 1,048,576 bytes) or KB (from 1,024).
std::string file_chip_label(const struct WriteFile& file);
