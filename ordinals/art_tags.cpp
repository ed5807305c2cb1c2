#include "ordinals/art_tags.h"

#include "core/text_helpers.h"
#include "ordinals/inscription_envelope.h"
#include "wallet/bitcoin_primitives.h"
#include "core/data_root.h"
#include "wallet/file_ops.h"
#include "wallet/outpoints.h"
#include "wallet/wallet_files.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <optional>

namespace {

using nlohmann::json;

// A store that exists but is no JSON object is kept aside and reads as empty, so the next kind
// stored starts a fresh file instead of replacing the only copy of the old one.
json read_store_file() {
    const std::string path = art_tags_path();
    std::string text;
    if (!read_file_text(path, text)) return json::object();
    json doc = json::parse(text, nullptr, false);
    if (doc.is_object()) return doc;
    keep_damaged_file(path);
    return json::object();
}

// Guarded by art_tags_mutex: the open read scopes and the store as they last read or wrote it.
int store_scopes = 0;
std::optional<json> store_copy;

// The store, from the scopes' copy when one is open. Caller holds art_tags_mutex.
const json& read_store(json& holder) {
    if (store_scopes == 0) return holder = read_store_file();
    if (!store_copy) store_copy = read_store_file();
    return *store_copy;
}

}  // namespace

std::string decrypt_art_tag(const std::string& tag_hex) {
    const Bytes raw = hex_decode(tag_hex);
    if (raw.size() < 28) return {};
    Bytes key = sha256(reinterpret_cast<const uint8_t*>(art_tag_label.data()), art_tag_label.size());
    std::string plain;
    bool ok = key.size() == 32;
    EVP_CIPHER_CTX* ctx = ok ? EVP_CIPHER_CTX_new() : nullptr;
    ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
         EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), raw.data()) == 1;
    const size_t text_len = raw.size() - 28;
    Bytes out(text_len + 16);
    int len = 0, tail = 0;
    if (ok && text_len > 0) ok = EVP_DecryptUpdate(ctx, out.data(), &len, raw.data() + 28, static_cast<int>(text_len)) == 1;
    Bytes expected(raw.begin() + 12, raw.begin() + 28);
    if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, expected.data()) == 1;
    if (ok) ok = EVP_DecryptFinal_ex(ctx, out.data() + len, &tail) == 1;
    if (ok) plain.assign(out.begin(), out.begin() + len + tail);
    if (ctx) EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(out.data(), out.size());
    return plain;
}

std::string art_outpoint_key(const std::string& outpoint) {
    if (!(outpoint.size() == 64 || (outpoint.size() > 65 && outpoint[64] == '_')) || !starts_with_hex64(outpoint)) return {};
    std::string key = lower_copy(outpoint);
    if (key.size() == 64) key += "_0";
    return key;
}

std::string art_tags_path() {
    const std::string dir = data_root() + "/art";
    make_folders(dir);
    return dir + "/tags.json";
}

void store_art_kind(const std::string& outpoint, const std::string& kind) {
    const std::string key = art_outpoint_key(outpoint);
    if (key.empty() || kind.empty()) return;
    std::lock_guard<std::mutex> lock(art_tags_mutex);
    json holder;
    json store = read_store(holder);
    store[key] = kind;
    try {
        const bool written = atomic_write_file(art_tags_path(), store.dump());
        if (store_scopes > 0) {
            if (written) store_copy = std::move(store);
            else store_copy.reset();
        }
    } catch (const json::exception&) {
        // a kind that is not valid UTF-8 is not stored; the file stays as it was
    }
}

std::string read_art_kind(const std::string& outpoint) {
    const std::string key = art_outpoint_key(outpoint);
    if (key.empty()) return {};
    std::lock_guard<std::mutex> lock(art_tags_mutex);
    json holder;
    const json& store = read_store(holder);
    auto it = store.find(key);
    if (it != store.end() && it->is_string()) return it->get<std::string>();
    it = store.find(outpoint);
    if (it != store.end() && it->is_string()) return it->get<std::string>();
    return {};
}

ArtKindReadScope::ArtKindReadScope() {
    std::lock_guard<std::mutex> lock(art_tags_mutex);
    ++store_scopes;
}

ArtKindReadScope::~ArtKindReadScope() {
    std::lock_guard<std::mutex> lock(art_tags_mutex);
    if (--store_scopes == 0) store_copy.reset();
}
