/*
 * Reads, writes and recognises wallet files in their plain, enveloped and locked forms. Loading
 * goes from read_file_text through JSON parsing and the lock-marker checks to open_rest_envelope,
 * which decodes the hex and calls DPAPI; saving an envelope takes the reverse path and ends in
 * atomic_write_file. File text is wiped right after parsing, so a new early return belongs after
 * that wipe.
 */
#include "wallet/wallet_files.h"

#include "core/data_root.h"
#include "core/wipe.h"
#include "wallet/file_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/wallet_registry.h"

#include <openssl/crypto.h>

#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

std::string current_wallet_file() {
    // A bound id that may not name a folder names no file at all, never the legacy one.
    if (!tw_vorn.bound_wallet_id.empty()) return wallet_file_path(tw_vorn.bound_wallet_id);
    return data_root() + "/tarrowick_vorn.json";
}

bool read_file_text(const std::string& path, std::string& text) {
    // Wallet files hold secrets: the bytes go straight into one buffer of the file's size, with no
    // stream buffer or growing copy left behind in freed memory.
    std::ifstream in;
    // Unbuffered mode has to be requested before open, because some standard libraries ignore the
    // request once a file is open.
    in.rdbuf()->pubsetbuf(nullptr, 0);
    in.open(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // A short read sets eofbit and failbit but not badbit, so it goes on to the resize below; only
    // a real read error is refused here.
    if (in.bad()) {
        wipe_string(bytes);
        return false;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));  // a file cut meanwhile; never grows
    wipe_string(text);
    text = std::move(bytes);
    return true;
}

bool atomic_write_file(const std::string& path, const std::string& text) {
    const std::string temp = path + ".twnew";
    if (write_and_replace(temp, path, text)) return true;
    if (path_exists(temp)) delete_file(temp);  // a write cut short leaves no stray copy behind
    return false;
}

bool write_file_text(const std::string& path, const std::string& text) { return atomic_write_file(path, text); }

bool keep_damaged_file(const std::string& path) {
    if (!path_exists(path)) return true;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &now);
#else
    gmtime_r(&now, &tm);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    const std::string aside = path + ".bad-" + stamp;
    // The first try uses the bare stamped name and later ones append -1 to -99, so several files
    // set aside within one second can all be kept.
    for (int n = 0; n < 100; ++n)
        if (move_file(path, n ? aside + "-" + std::to_string(n) : aside)) return true;
    // A file that disappeared in the meantime also counts as out of the way.
    return !path_exists(path);
}

void wipe_string(std::string& text) { wipe(text); }

void wipe_json(nlohmann::json& doc) {
    if (doc.is_string()) {
        wipe_string(doc.get_ref<std::string&>());
    } else if (doc.is_structured()) {
        // For an object the loop yields the member values, so nested objects and arrays are wiped
        // depth first before the container is dropped.
        for (auto& item : doc) wipe_json(item);
    }
    doc = nullptr;
}

bool has_lock_marker(const nlohmann::json& doc, const char* marker) {
    if (!doc.is_object()) return false;
    auto it = doc.find("lock");
    return it != doc.end() && it->is_string() && it->get_ref<const std::string&>() == marker;
}

bool open_rest_envelope(const nlohmann::json& envelope, std::string& plain) {
    wipe_string(plain);
    if (!has_lock_marker(envelope, "TW-REST1")) return false;
    auto ct = envelope.find("ct");
    if (ct == envelope.end() || !ct->is_string()) return false;
    Bytes blob = hex_decode(ct->get_ref<const std::string&>());
    if (blob.empty()) return false;
    bool ok = dpapi_unprotect(blob, plain);
    OPENSSL_cleanse(blob.data(), blob.size());
    if (!ok) wipe_string(plain);
    // An empty inner text counts as failure, matching save_rest_envelope, which refuses to write
    // one.
    return ok && !plain.empty();
}

bool save_rest_envelope(const std::string& path, const std::string& plain) {
    // The cap also keeps the size within the 32-bit DWORD that dpapi_protect casts it to.
    if (plain.empty() || plain.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    Bytes blob;
    if (!dpapi_protect(plain, blob) || blob.empty()) return false;
    nlohmann::json envelope = {{"lock", "TW-REST1"}, {"ct", hex_encode(blob)}};
    OPENSSL_cleanse(blob.data(), blob.size());
    return atomic_write_file(path, envelope.dump(2));
}

bool unwrap_rest_in_place(nlohmann::json& doc) {
    if (!has_lock_marker(doc, "TW-REST1")) return true;
    std::string inner;
    if (!open_rest_envelope(doc, inner)) return false;
    nlohmann::json parsed = nlohmann::json::parse(inner, nullptr, false);
    wipe_string(inner);
    if (parsed.is_discarded()) return false;
    doc = std::move(parsed);
    // The inner value has already replaced the envelope here, so after a false result the caller
    // may still hold decrypted data; open_wallet_json wipes it for that reason.
    return doc.is_object();
}

bool open_wallet_json(const std::string& path, nlohmann::json& out) {
    std::string text;
    if (!read_file_text(path, text)) return false;
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    wipe_string(text);
    if (doc.is_discarded() || !doc.is_object()) return false;
    if (has_lock_marker(doc, "TW-LOCK1")) return false;
    if (has_lock_marker(doc, "TW-REST1") && !unwrap_rest_in_place(doc)) {
        wipe_json(doc);
        return false;
    }
    // Assigned only on success, so a failed open leaves the caller's document as it was.
    out = std::move(doc);
    return true;
}

bool wallet_is_locked() {
    const std::string path = current_wallet_file();
    if (path.empty()) return false;
    // The seal file decides by itself, before the wallet file is read.
    if (path_exists(path + ".seal")) return true;
    std::string text;
    if (!read_file_text(path, text)) return false;
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    wipe_string(text);
    bool locked = has_lock_marker(doc, "TW-LOCK1");
    // An unlocked plain wallet file was parsed in full just to look at its marker, so its strings
    // are wiped too.
    wipe_json(doc);
    return locked;
}
