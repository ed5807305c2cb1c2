#include "ordinals/ord_cache.h"

#include "ordinals/chain_caches.h"
#include "ordinals/inscription_envelope.h"
#include "ordinals/inscription_names.h"
#include "ordinals/ord_cache_new_file.h"
#include "ordinals/ord_cache_pack.h"
#include "core/data_root.h"
#include "wallet/file_ops.h"
#include "wallet/outpoints.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <random>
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
// and the name; with the listed stamps of the files they were read from, when the pack may keep them.
struct MemoEntry {
    std::optional<bool> have_body;
    std::string type;
    Bytes body;
    std::optional<std::string> name;
    std::optional<OrdCacheFileStamp> bin_at, typ_at, nam_at;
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
// The folder as listed when the kept answers were last started afresh: a name missing from it is a
// file that did not exist. A name this process wrote since maps to nothing (reads of it are not
// packed; the write itself is, through memo_written).
bool memo_listed = false;
std::unordered_map<std::string, std::optional<OrdCacheFileStamp>> memo_listing;
// What this process wrote to each file while answers are kept (the written size as the stamp's
// size, no time): packed with the stamp a listing then shows, when that shows the same size.
std::unordered_map<std::string, PackedCacheFile> memo_written;
// Something was read from the files, or written, that the pack does not hold yet.
bool memo_pack_dirty = false;

std::string pack_path() { return data_root() + "/ord_cache.pack"; }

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

// One file a write replaced: its extension, the bytes written and what a read of it gives (none for
// a body too big to keep in memory).
struct WrittenFile {
    const char* ext;
    uint64_t size;
    const std::string* answer;
};

// Under memo_mutex: notes what was written to a file, while answers are kept for a scope.
void note_written(const std::string& key, const WrittenFile& file) {
    const std::string name = key + file.ext;
    const bool body = std::string(file.ext) == ".bin";
    auto it = memo_written.find(name);
    if (it != memo_written.end()) {
        if (body) memo_bytes -= it->second.value.size();
        memo_written.erase(it);
    }
    if (memo_scopes == 0 && !memo_stamp) return;  // the next scope lists the folder afresh
    if (!file.answer || (body && memo_bytes + file.answer->size() > kMemoTotalMax)) return;
    memo_written[name] = {name, {file.size, 0}, *file.answer};
    if (body) memo_bytes += file.answer->size();
    memo_pack_dirty = true;
}

void memo_forget(const std::string& key, bool body, bool type, bool name, std::initializer_list<WrittenFile> written) {
    std::lock_guard<std::mutex> lock(memo_mutex);
    ++memo_generation;
    for (const WrittenFile& file : written) note_written(key, file);
    if (memo_listed) {
        if (body) memo_listing[key + ".bin"].reset();
        if (type) memo_listing[key + ".typ"].reset();
        if (name) memo_listing[key + ".nam"].reset();
    }
    auto it = memo.find(key);
    if (it == memo.end()) return;
    if (body) {
        memo_bytes -= it->second.body.size();
        it->second.have_body.reset();
        it->second.type.clear();
        Bytes().swap(it->second.body);
        it->second.bin_at.reset();
        it->second.typ_at.reset();
    }
    if (name) {
        it->second.name.reset();
        it->second.nam_at.reset();
    }
}

// Under memo_mutex: whether a scope lives and the listing shows no such file, so a read of it would miss.
bool listed_absent(const std::string& file) { return memo_scopes > 0 && memo_listed && !memo_listing.count(file); }

// Under memo_mutex: the listed stamp of a file, when it is one the pack may keep.
std::optional<OrdCacheFileStamp> listed_stamp(const std::string& file) {
    if (!memo_listed) return std::nullopt;
    auto it = memo_listing.find(file);
    return it == memo_listing.end() ? std::nullopt : it->second;
}

// What a fresh start of the kept answers begins from: the folder's listing and the pack's records.
struct KeptStart {
    bool listed = false;
    OrdCacheListing listing;
    std::vector<PackedCacheFile> packed;
};

KeptStart read_kept_start() {
    KeptStart start;
    start.listed = list_ord_cache_files(ord_cache_folder(), start.listing);
    if (!start.listed) return start;
    std::ifstream in(pack_path(), std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size <= 0 || size > static_cast<std::streamoff>(kMaxOrdCachePack)) return start;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (in.read(bytes.data(), size)) decode_ord_cache_pack(bytes, start.packed);  // a damaged pack gives nothing
    return start;
}

// Under memo_mutex, on emptied answers: the listing, and every packed answer whose files the listing
// still shows as they were packed.
void install_kept_start(KeptStart& start) {
    memo_listed = start.listed;
    memo_listing.clear();
    for (auto& [name, stamp] : start.listing) memo_listing.emplace(name, stamp);
    std::unordered_map<std::string, const PackedCacheFile*> current;
    for (const PackedCacheFile& f : start.packed) {
        auto listed = start.listing.find(f.name);
        if (listed != start.listing.end() && listed->second == f.stamp) current[f.name] = &f;
    }
    for (const auto& [name, file] : current) {
        const std::string key = name.substr(0, name.size() - 4), ext = name.substr(name.size() - 4);
        if (ext == ".nam") {
            MemoEntry& entry = memo[key];
            entry.name = file->value;
            entry.nam_at = file->stamp;
            continue;
        }
        if (ext != ".bin" || file->value.empty() || file->value.size() != file->stamp.size ||
            file->value.size() > kMemoBodyMax || memo_bytes + file->value.size() > kMemoTotalMax)
            continue;
        // the type goes with the body: packed as listed, or no ".typ" at all
        auto typ = current.find(key + ".typ");
        const bool typ_listed = start.listing.count(key + ".typ") > 0;
        if (typ_listed && typ == current.end()) continue;
        MemoEntry& entry = memo[key];
        entry.have_body = true;
        entry.body.assign(file->value.begin(), file->value.end());
        entry.bin_at = file->stamp;
        if (typ_listed) {
            entry.type = typ->second->value;
            entry.typ_at = typ->second->stamp;
        }
        memo_bytes += entry.body.size();
    }
}

// Under memo_mutex: the kept answers that came whole from listed files, as pack records.
std::vector<PackedCacheFile> packable_answers() {
    std::vector<PackedCacheFile> files;
    for (const auto& [key, entry] : memo) {
        if (entry.have_body.value_or(false) && entry.bin_at && !entry.body.empty()) {
            const bool typ_listed = memo_listing.count(key + ".typ") > 0;
            if (!typ_listed || entry.typ_at)
                files.push_back({key + ".bin", *entry.bin_at, std::string(entry.body.begin(), entry.body.end())});
        }
        // a type read from its listed file pairs with a body written here as well
        if (entry.have_body.value_or(false) && entry.typ_at) files.push_back({key + ".typ", *entry.typ_at, entry.type});
        if (entry.name && entry.nam_at) files.push_back({key + ".nam", *entry.nam_at, *entry.name});
    }
    return files;
}

// The written files that a listing made now shows with the size this process wrote, with the
// stamp it shows: the content of one outpoint does not change, so a file of that size holds what was
// written; one of another size is another program's, and is left to be read.
void add_listed_written(std::vector<PackedCacheFile>& files, std::vector<PackedCacheFile>& written) {
    OrdCacheListing listing;
    if (written.empty() || !list_ord_cache_files(ord_cache_folder(), listing)) return;
    for (PackedCacheFile& file : written) {
        auto listed = listing.find(file.name);
        if (listed == listing.end() || listed->second.size != file.stamp.size) continue;
        file.stamp = listed->second;
        files.push_back(std::move(file));
    }
}

// Replaces the pack whole; the temporary name is private to this write, as other processes write it too.
void save_pack(const std::string& bytes) {
    std::random_device random;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string path = pack_path(), temp = path + ".new" + std::to_string(random()) + "_" + std::to_string(now);
    if (!write_and_replace(temp, path, bytes)) delete_file(temp);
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
    const std::string kept_body = body.size() <= kMemoBodyMax ? std::string(body.begin(), body.end()) : std::string();
    const std::string type_line = content_type.substr(0, content_type.find('\n'));
    const WrittenFile bin{".bin", body.size(), kept_body.empty() ? nullptr : &kept_body};
    if (content_type.empty()) memo_forget(key, true, false, false, {bin});
    else memo_forget(key, true, true, false, {bin, {".typ", content_type.size(), &type_line}});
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
        if (listed_absent(key + ".bin")) {
            memo[key].have_body = false;
            return false;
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
                entry.bin_at = listed_stamp(key + ".bin");
                entry.typ_at = listed_stamp(key + ".typ");
                memo_pack_dirty = memo_pack_dirty || (found && entry.bin_at);
            }
        }
    }
    return found;
}

namespace {

// Under memo_mutex, while a scope lives: whether a scope already read that very name for the key,
// so its file holds it (the listing names every row on every run).
bool name_kept(const std::string& key, const std::string& clean) {
    auto it = memo.find(key);
    return it != memo.end() && it->second.name && *it->second.name == clean;
}

// A name is written in one piece, so a new one goes straight under its name.
void replace_name_file(const std::string& key, const std::string& clean) {
    const std::string path = cache_file(key, ".nam");
    if (!create_new_cache_file(path, clean)) replace_file(path, clean);
    memo_forget(key, false, false, true, {{".nam", clean.size(), &clean}});
}

}  // namespace

void write_ord_cache_name(const std::string& key, const std::string& name) {
    const std::string clean = clean_display_name(name);
    if (!is_ord_cache_key(key) || clean.empty()) return;
    if (memo_read_start()) {
        std::lock_guard<std::mutex> lock(memo_mutex);
        if (name_kept(key, clean)) return;
    }
    make_folders(ord_cache_folder());
    const auto before = folder_stamp();
    replace_name_file(key, clean);
    memo_after_write(before);
}

void write_ord_cache_names(const std::vector<std::pair<std::string, std::string>>& names, uint32_t threads) {
    // the last name of each key, cleaned, in the order the keys first came
    std::vector<std::pair<std::string, std::string>> files;
    std::unordered_map<std::string, size_t> file_of;
    for (const auto& [key, name] : names) {
        std::string clean = clean_display_name(name);
        if (!is_ord_cache_key(key) || clean.empty()) continue;
        auto [at, added] = file_of.emplace(key, files.size());
        if (added) files.emplace_back(key, std::move(clean));
        else files[at->second].second = std::move(clean);
    }
    if (memo_read_start()) {
        std::lock_guard<std::mutex> lock(memo_mutex);
        std::erase_if(files, [](const auto& file) { return name_kept(file.first, file.second); });
    }
    if (files.empty()) return;
    make_folders(ord_cache_folder());
    // one pair of stamps around the whole batch: every change between them is this process's
    const auto before = folder_stamp();
    parallel_for(files.size(), threads, [&files](uint64_t i) {
        try {
            replace_name_file(files[i].first, files[i].second);
        } catch (const std::exception&) {
            // that name stays unwritten, as a failed write would leave it
        }
    });
    memo_after_write(before);
}

std::string read_ord_cache_name(const std::string& key) {
    if (!is_ord_cache_key(key)) return {};
    const uint64_t generation = memo_read_start();
    if (generation) {
        std::lock_guard<std::mutex> lock(memo_mutex);
        auto it = memo.find(key);
        if (it != memo.end() && it->second.name) return *it->second.name;
        if (listed_absent(key + ".nam")) {
            memo[key].name = std::string();
            return {};
        }
    }
    std::string name = clean_display_name(first_line(cache_file(key, ".nam")));
    if (generation) {
        std::lock_guard<std::mutex> lock(memo_mutex);
        if (memo_scopes > 0 && memo_generation == generation) {
            MemoEntry& entry = memo[key];
            if (!entry.name) {
                entry.name = name;
                entry.nam_at = listed_stamp(key + ".nam");
                memo_pack_dirty = memo_pack_dirty || entry.nam_at;
            }
        }
    }
    return name;
}

OrdCacheReadScope::OrdCacheReadScope() {
    const auto stamp = folder_stamp();
    auto afresh = [&] { return memo_scopes == 0 && (!stamp || !memo_stamp || *stamp != *memo_stamp); };
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(memo_mutex);
        generation = memo_generation;
        if (!afresh()) {
            ++memo_scopes;
            ++memo_generation;  // never 0 while a scope is open
            return;
        }
    }
    // the listing and the pack are read without the lock; a write or scope meanwhile voids them
    KeptStart start = read_kept_start();
    std::lock_guard<std::mutex> lock(memo_mutex);
    if (afresh()) {
        memo.clear();
        memo_bytes = 0;
        memo_stamp = stamp;
        memo_listed = false;
        memo_listing.clear();
        memo_written.clear();
        memo_pack_dirty = false;
        if (memo_generation == generation) install_kept_start(start);
    }
    ++memo_scopes;
    ++memo_generation;
}

OrdCacheReadScope::~OrdCacheReadScope() {
    std::vector<PackedCacheFile> files, written;
    {
        std::lock_guard<std::mutex> lock(memo_mutex);
        if (--memo_scopes > 0 || !memo_pack_dirty) return;
        memo_pack_dirty = false;
        files = packable_answers();
        for (const auto& [name, file] : memo_written) written.push_back(file);
    }
    // the folder is listed without the lock: a write meanwhile makes the pack dirty again
    add_listed_written(files, written);
    save_pack(encode_ord_cache_pack(files));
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
