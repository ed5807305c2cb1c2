/*
 * Decides whether one more file may join a letter's list, refusing with a sentence before the list
 * is touched, and builds the texts shown for listed files.
 */
#include "dialogs/write_files.h"

#include "core/text_helpers.h"

std::string write_file_name(const std::string& path) {
    // Cuts after the last slash of either kind, so "C:\a\b.pdf" gives "b.pdf"; a path ending in a
    // slash leaves nothing and takes the fallback.
    size_t cut = path.find_last_of("\\/");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    return name.empty() ? "attachment" : name;
}

bool add_write_file_checked(std::vector<WriteFile>& files, const std::string& path, const FileFactsReader& facts,
                            const DangerousName& dangerous, std::string& error) {
    if (path.empty()) {
        error = "That file could not be read.";
        return false;
    }
    std::string lower = lower_copy(path);
    uint64_t total = 0;
    for (const WriteFile& f : files) {
        // Compared in lower case, so paths that differ only in case count as the same file.
        if (lower_copy(f.path) == lower) {
            error = "That file is already on the letter.";
            return false;
        }
        total += f.size;
    }
    if (files.size() >= kMaxWriteFiles) {
        error = "That is 8 files.";
        return false;
    }
    std::optional<FileFacts> found = facts ? facts(path) : std::nullopt;
    if (!found || found->folder) {
        error = "That file could not be read.";
        return false;
    }
    // The file alone is tested first, so a huge size is refused before the addition could wrap
    // around. Exactly 15 MB in total still passes.
    if (found->size > kMaxWriteBytes || total + found->size > kMaxWriteBytes) {
        error = "The files are over 15 MB.";
        return false;
    }
    std::string name = write_file_name(path);
    if (dangerous && dangerous(name)) {
        error = "That file is not sent from mail.";
        return false;
    }
    files.push_back({path, name, found->size});
    return true;
}

std::string file_chip_label(const WriteFile& file) {
    // Integer division drops the rest: 1,572,864 bytes show as 1 MB.
    if (file.size >= 1048576) return file.name + "  " + std::to_string(file.size / 1048576) + " MB";
    if (file.size >= 1024) return file.name + "  " + std::to_string(file.size / 1024) + " KB";
    return file.name;
}
