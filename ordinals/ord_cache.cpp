#include "ordinals/ord_cache.h"

#include "ordinals/inscription_envelope.h"
#include "ordinals/inscription_names.h"
#include "core/data_root.h"
#include "wallet/file_ops.h"
#include "wallet/outpoints.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace {

std::string cache_file(const std::string& key, const char* ext) { return ord_cache_folder() + "/" + key + ext; }

// Replaces the file whole; the temporary name is private to the writing thread.
void replace_file(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".new" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    if (!write_and_replace(temp, path, bytes)) delete_file(temp);
}

std::string first_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

// What a read scope learned of one key: the body and type (when `body` is set, false for a miss)
// and the name.
struct MemoEntry {
    std::optional<bool> have_body;
    std::string type;
    Bytes body;
    std::optional<std::string> name;
};

constexpr size_t kMemoBodyMax = 64 * 1024, kMemoTotalMax = 32u << 20;

// The cache folder's last change time: a whole-file replace, by this process or another, moves it.
// Empty when the folder cannot be read.
std::optional<std::filesystem::file_time_type> folder_stamp() {
    try {
        std::error_code error;
        const auto stamp = std::filesystem::last_write_time(std::filesystem::path(ord_cache_folder()), error);
        if (!error) return stamp;
    } catch (const std::exception&) {
        // a path the library cannot convert: nothing is kept past a scope
    }
    return std::nullopt;
}

std::mutex memo_mutex;
int memo_scopes = 0;
// Bumped by every write, so a read that raced a write keeps nothing.
uint64_t memo_generation = 0;
size_t memo_bytes = 0;
std::unordered_map<std::string, MemoEntry> memo;
// The folder's stamp as of which the kept answers are known to be in step with the files; the next
// scope starts afresh when the folder changed otherwise than by this process's own writes.
std::optional<std::filesystem::file_time_type> memo_stamp;

// A write of this process between the two stamps keeps the answers in step, unless the folder had
// already changed under them.
void memo_after_write(const std::optional<std::filesystem::file_time_type>& before) {
    const auto after = folder_stamp();
    std::lock_guard<std::mutex> lock(memo_mutex);
    if (memo_stamp && before && *memo_stamp == *before) memo_stamp = after;
    else memo_stamp.reset();
}

// The generation a read starts from; 0 when no scope is open.
uint64_t memo_read_start() {
    std::lock_guard<std::mutex> lock(memo_mutex);
    return memo_scopes > 0 ? memo_generation : 0;
}

void memo_forget(const std::string& key, bool body, bool name) {
    std::lock_guard<std::mutex> lock(memo_mutex);
    ++memo_generation;
    auto it = memo.find(key);
    if (it == memo.end()) return;
    if (body) {
        memo_bytes -= it->second.body.size();
        it->second.have_body.reset();
        it->second.type.clear();
        Bytes().swap(it->second.body);
    }
    if (name) it->second.name.reset();
}

// A variable-length integer at pos; false when its bytes run past the end.
bool read_varint(const Bytes& tx, size_t& pos, uint64_t& value) {
    if (pos >= tx.size()) return false;
    const uint8_t first = tx[pos++];
    const size_t width = first == 0xFD ? 2 : first == 0xFE ? 4 : first == 0xFF ? 8 : 0;
    if (width == 0) {
        value = first;
        return true;
    }
    if (tx.size() - pos < width) return false;
    value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t{tx[pos + i]} << (8 * i);
    pos += width;
    return true;
}

// Steps past `count` bytes; false when they run past the end.
bool skip(const Bytes& tx, size_t& pos, uint64_t count) {
    if (count > tx.size() - pos) return false;
    pos += static_cast<size_t>(count);
    return true;
}

}  // namespace

bool is_ord_cache_key(const std::string& key) {
    if (!starts_with_hex64(key)) return false;
    if (key.size() == 64) return true;
    if (key[64] != '_' || key.size() < 66 || key.size() > 75) return false;
    for (size_t i = 65; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    return true;
}

std::string ord_cache_folder() { return data_root() + "/ord_cache"; }

void write_ord_cache(const std::string& key, const std::string& content_type, const Bytes& body) {
    if (!is_ord_cache_key(key) || body.empty() || body.size() > kMaxOrdCacheBody) return;
    make_folders(ord_cache_folder());
    const auto before = folder_stamp();
    replace_file(cache_file(key, ".bin"), std::string(body.begin(), body.end()));
    if (!content_type.empty()) replace_file(cache_file(key, ".typ"), content_type);
    memo_forget(key, true, false);
    memo_after_write(before);
}

namespace {

bool read_cache_files(const std::string& key, std::string& content_type, Bytes& body) {
    std::ifstream in(cache_file(key, ".bin"), std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > static_cast<std::streamoff>(kMaxOrdCacheBody)) return false;
    body.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(body.data()), size)) {
        body.clear();
        return false;
    }
    content_type = first_line(cache_file(key, ".typ"));
    return !body.empty();
}

}  // namespace

bool read_ord_cache(const std::string& key, std::string& content_type, Bytes& body) {
    content_type.clear();
    body.clear();
    if (!is_ord_cache_key(key)) return false;
    const uint64_t generation = memo_read_start();
    if (generation) {
        std::lock_guard<std::mutex> lock(memo_mutex);
        auto it = memo.find(key);
        if (it != memo.end() && it->second.have_body) {
            if (!*it->second.have_body) return false;
            content_type = it->second.type;
            body = it->second.body;
            return true;
        }
    }
    const bool found = read_cache_files(key, content_type, body);
    if (!found) {
        content_type.clear();
        body.clear();
    }
    if (generation) {
        std::lock_guard<std::mutex> lock(memo_mutex);
        if (memo_scopes > 0 && memo_generation == generation && body.size() <= kMemoBodyMax &&
            memo_bytes + body.size() <= kMemoTotalMax) {
            MemoEntry& entry = memo[key];
            if (!entry.have_body) {
                entry.have_body = found;
                entry.type = content_type;
                entry.body = body;
                memo_bytes += body.size();
            }
        }
    }
    return found;
}

void write_ord_cache_name(const std::string& key, const std::string& name) {
    const std::string clean = clean_display_name(name);
    if (!is_ord_cache_key(key) || clean.empty()) return;
    if (memo_read_start()) {
        // the file holds the very name already: the listing names every row on every run
        std::lock_guard<std::mutex> lock(memo_mutex);
        auto it = memo.find(key);
        if (it != memo.end() && it->second.name && *it->second.name == clean) return;
    }
    make_folders(ord_cache_folder());
    const auto before = folder_stamp();
    replace_file(cache_file(key, ".nam"), clean);
    memo_forget(key, false, true);
    memo_after_write(before);
}

std::string read_ord_cache_name(const std::string& key) {
    if (!is_ord_cache_key(key)) return {};
    const uint64_t generation = memo_read_start();
    if (generation) {
        std::lock_guard<std::mutex> lock(memo_mutex);
        auto it = memo.find(key);
        if (it != memo.end() && it->second.name) return *it->second.name;
    }
    std::string name = clean_display_name(first_line(cache_file(key, ".nam")));
    if (generation) {
        std::lock_guard<std::mutex> lock(memo_mutex);
        if (memo_scopes > 0 && memo_generation == generation) {
            MemoEntry& entry = memo[key];
            if (!entry.name) entry.name = name;
        }
    }
    return name;
}

OrdCacheReadScope::OrdCacheReadScope() {
    const auto stamp = folder_stamp();
    std::lock_guard<std::mutex> lock(memo_mutex);
    if (memo_scopes++ == 0 && (!stamp || !memo_stamp || *stamp != *memo_stamp)) {
        memo.clear();
        memo_bytes = 0;
        memo_stamp = stamp;
    }
    ++memo_generation;  // never 0 while a scope is open
}

OrdCacheReadScope::~OrdCacheReadScope() {
    std::lock_guard<std::mutex> lock(memo_mutex);
    --memo_scopes;
}

bool raw_tx_output_script(const Bytes& tx, int32_t n, uint64_t& value, Bytes& script) {
    value = 0;
    script.clear();
    if (tx.size() < 10 || n < 0) return false;
    size_t pos = 4;
    uint64_t inputs = 0;
    if (!read_varint(tx, pos, inputs)) return false;
    for (uint64_t i = 0; i < inputs; ++i) {
        if (tx.size() - pos < 37) return false;
        pos += 36;
        uint64_t script_len = 0;
        if (!read_varint(tx, pos, script_len) || !skip(tx, pos, script_len) || !skip(tx, pos, 4)) return false;
    }
    uint64_t outputs = 0;
    if (!read_varint(tx, pos, outputs) || static_cast<uint64_t>(n) >= outputs) return false;
    for (int32_t i = 0;; ++i) {
        if (tx.size() - pos <= 8) return false;
        uint64_t sats = 0;
        for (int k = 0; k < 8; ++k) sats |= uint64_t{tx[pos + k]} << (8 * k);
        pos += 8;
        uint64_t script_len = 0;
        if (!read_varint(tx, pos, script_len) || script_len > tx.size() - pos) return false;
        if (i == n) {
            value = sats;
            script.assign(tx.begin() + static_cast<std::ptrdiff_t>(pos),
                          tx.begin() + static_cast<std::ptrdiff_t>(pos + script_len));
            return !script.empty();
        }
        pos += static_cast<size_t>(script_len);
    }
}
