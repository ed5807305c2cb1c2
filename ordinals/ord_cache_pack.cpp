/*
 * Turns the cache answers into one byte string and back. Encoding puts a record count and
 * length-prefixed records after the magic line and ends with a digest of it all. Decoding checks
 * size, magic and digest first, then walks the records with a moving position that must end
 * exactly where the digest starts. The layout exists only as the order of calls in these two
 * functions, so a change to one needs the same change in the other.
 */
#include "ordinals/ord_cache_pack.h"

#include "ordinals/ord_cache.h"
#include "wallet/bitcoin_primitives.h"

namespace {

// Changing the record layout needs a new text here, so that packs in the old layout are refused
// instead of misread.
const std::string kMagic = "quillet ord_cache pack 1\n";
constexpr size_t kDigest = 32;

void put_number(std::string& out, uint64_t value, int bytes) {
    // Low byte first: 300 in 2 bytes becomes 2C 01. Bits beyond `bytes` are dropped.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads `bytes` little-endian bytes at pos; false when they run past `end`.
bool get_number(const std::string& in, size_t& pos, size_t end, int bytes, uint64_t& value) {
    // Relies on pos never passing end; comparing what is left avoids a sum that could overflow.
    if (end - pos < static_cast<size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t{static_cast<uint8_t>(in[pos + i])} << (8 * i);
    pos += static_cast<size_t>(bytes);
    return true;
}

bool get_text(const std::string& in, size_t& pos, size_t end, uint64_t length, std::string& text) {
    if (length > end - pos) return false;
    text.assign(in, pos, static_cast<size_t>(length));
    pos += static_cast<size_t>(length);
    return true;
}

bool is_cache_file_name(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string ext = name.substr(name.size() - 4);
    return (ext == ".bin" || ext == ".typ" || ext == ".nam") && is_ord_cache_key(name.substr(0, name.size() - 4));
}

std::string digest_of(const std::string& bytes, size_t length) {
    const Bytes d = sha256(reinterpret_cast<const uint8_t*>(bytes.data()), length);
    return std::string(d.begin(), d.end());
}

}  // namespace

std::string encode_ord_cache_pack(const std::vector<PackedCacheFile>& files) {
    std::string out = kMagic;
    put_number(out, files.size(), 4);
    for (const PackedCacheFile& f : files) {
        put_number(out, f.name.size(), 2);
        out += f.name;
        put_number(out, f.stamp.size, 8);
        put_number(out, static_cast<uint64_t>(f.stamp.time), 8);
        put_number(out, f.value.size(), 4);
        out += f.value;
    }
    out += digest_of(out, out.size());
    return out;
}

bool decode_ord_cache_pack(const std::string& bytes, std::vector<PackedCacheFile>& files) {
    files.clear();
    if (bytes.size() > kMaxOrdCachePack || bytes.size() < kMagic.size() + 4 + kDigest ||
        bytes.compare(0, kMagic.size(), kMagic) != 0)
        return false;
    const size_t end = bytes.size() - kDigest;
    if (bytes.compare(end, kDigest, digest_of(bytes, end)) != 0) return false;
    size_t pos = kMagic.size();
    uint64_t count = 0;
    if (!get_number(bytes, pos, end, 4, count)) return false;
    // Records gather here first, so a failure halfway leaves `files` empty.
    std::vector<PackedCacheFile> read;
    for (uint64_t i = 0; i < count; ++i) {
        PackedCacheFile f;
        uint64_t length = 0, time = 0;
        if (!get_number(bytes, pos, end, 2, length) || !get_text(bytes, pos, end, length, f.name) ||
            !is_cache_file_name(f.name) || !get_number(bytes, pos, end, 8, f.stamp.size) ||
            !get_number(bytes, pos, end, 8, time) || !get_number(bytes, pos, end, 4, length) ||
            !get_text(bytes, pos, end, length, f.value))
            return false;
        f.stamp.time = static_cast<int64_t>(time);
        read.push_back(std::move(f));
    }
    if (pos != end) return false;
    files = std::move(read);
    return true;
}
