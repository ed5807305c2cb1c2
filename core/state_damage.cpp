/*
 * Keeps a save from replacing a state file that could not be read until its bytes are copied
 * aside. The pending flag carries that duty from note_state_damage to later
 * keep_damaged_state_file calls, while the notice waits separately until it is taken.
 */
#include "core/state_damage.h"

#include "core/secrets.h"
#include "core/state_file.h"

#include <ctime>

namespace {

bool pending = false;
std::string notice;

std::string copy_path() {
    std::time_t now = std::time(nullptr);
    char stamp[32] = "";
    if (const std::tm* t = std::gmtime(&now)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", t);
    return state_file_path() + ".bad-" + stamp;
}

std::string file_name(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

void note_state_damage() {
    pending = true;
    notice = "The saved state could not be read. It is left in place until a copy of it can be made.";
    keep_damaged_state_file();
}

bool keep_damaged_state_file() {
    if (!pending) return true;
    std::string bytes;
    FileRead got = read_whole_file(state_file_path(), bytes);
    if (got == FileRead::missing) {
        pending = false;
        return true;
    }
    std::string path = copy_path();
    // On failure pending stays set, so the next call reads the file again and tries the copy under
    // a fresh stamp.
    if (got != FileRead::ok || !replace_file_atomically(path, bytes)) return false;
    pending = false;
    notice = "The saved state could not be read in full. The old file was kept as " + file_name(path) + ".";
    return true;
}

std::string take_state_load_notice() {
    std::string text;
    text.swap(notice);
    return text;
}
