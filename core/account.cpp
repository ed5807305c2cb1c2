/*
 * Turns an account record into its state-file JSON object and back. The three secrets pass through
 * protection on the way out and are unprotected on the way in, where the stored text is also
 * remembered for a later save. Both directions name a secret by the account's user and the field,
 * so these names must stay the same on both sides. Faulty values met while reading are noted in
 * the caller's ReadFaults.
 */
#include "core/account.h"

#include "core/json_read.h"
#include "core/secrets.h"
#include "core/stored_secrets.h"

using nlohmann::json;

json account_to_json(const Account& a, const json* letters_value) {
    json j = json::object();
    j["imap_host"] = a.imap_host;
    j["imap_port"] = a.imap_port;
    j["smtp_host"] = a.smtp_host;
    j["smtp_port"] = a.smtp_port;
    j["tls"] = a.tls;
    j["user"] = a.user;
    j["pass"] = protect_for_save(account_secret_field(a.user, "pass"), a.pass);
    j["client_id"] = a.client_id;
    j["client_secret"] = protect_for_save(account_secret_field(a.user, "client_secret"), a.client_secret);
    j["refresh"] = protect_for_save(account_secret_field(a.user, "refresh"), a.refresh);
    j["gmail"] = a.gmail;
    j["token_expiry"] = a.token_expiry;
    j["seen_uid"] = a.seen_uid;
    j["wall_uid"] = a.wall_uid;
    j["wall_set"] = a.wall_set;
    // A given value is written as it stands and a.letters is not looked at, so the caller answers
    // for its content.
    if (letters_value) {
        j["letters"] = *letters_value;
    } else {
        json letters = json::array();
        for (const Letter& l : a.letters) letters.push_back(letter_to_json(l));
        j["letters"] = std::move(letters);
    }
    j["purged"] = a.purged;
    j["allow"] = a.allow;
    // Leaving the key out loses nothing, as reading an object without it gives an empty map again.
    if (!a.uid_validity.empty()) j["uid_validity"] = a.uid_validity;
    return j;
}

namespace {

// Lenient reader for plain lists: a missing key or a value that is not an array gives an empty
// list, and elements that are not strings are dropped without a note. Order and duplicates are
// kept.
std::vector<std::string> string_elements(const json& j, const char* key) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    for (const json& e : *it)
        if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

// Files written before the key existed have none: every folder then counts as not yet seen.
std::map<std::string, uint64_t> validity_elements(const json& j, ReadFaults* faults) {
    std::map<std::string, uint64_t> out;
    auto it = j.find("uid_validity");
    if (it == j.end()) return out;
    if (!it->is_object()) {
        if (faults) faults->note("uid_validity");
        return out;
    }
    // Entries are judged singly, so a bad one costs only its own folder: {"INBOX": 7, "Sent": -1}
    // keeps INBOX and notes one fault.
    for (auto e = it->begin(); e != it->end(); ++e) {
        if (e.value().is_number_unsigned())
            out[e.key()] = e.value().get<uint64_t>();
        else if (faults)
            faults->note("uid_validity");
    }
    return out;
}

// Reads one protected field, unprotects it and notes what the file held for the fallback on save.
std::string read_secret(const json& j, const std::string& user, const char* key, ReadFaults* faults) {
    std::string stored = read_string(j, key, faults);
    std::string plain = unprotect_secret(stored);
    // Remembers the stored text along with what it opened to, under the name account_to_json
    // passes to protect_for_save.
    remember_protected_secret(account_secret_field(user, key), stored, plain);
    return plain;
}

}  // namespace

Account account_from_json(json&& j, ReadFaults* faults) {
    // Called only for its exception: value() throws on anything but an object, so no half-read
    // account comes from an array or a null.
    if (!j.is_object()) (void)j.value("user", std::string());  // the library's own type error
    Account a;
    a.imap_host = read_string(j, "imap_host", faults);
    // The fallbacks here and below equal the start values in Account, so a missing key and a new
    // record agree; change them together.
    a.imap_port = read_key<int32_t>(j, "imap_port", 993, faults);
    a.smtp_host = read_string(j, "smtp_host", faults);
    a.smtp_port = read_key<int32_t>(j, "smtp_port", 465, faults);
    a.tls = read_key<bool>(j, "tls", true, faults);
    // Must come before the secrets, whose remembered names contain the user.
    a.user = read_string(j, "user", faults);
    a.pass = read_secret(j, a.user, "pass", faults);
    a.client_id = read_string(j, "client_id", faults);
    a.client_secret = read_secret(j, a.user, "client_secret", faults);
    a.refresh = read_secret(j, a.user, "refresh", faults);
    a.gmail = read_key<bool>(j, "gmail", false, faults);
    if (j.contains("token_expiry")) a.token_expiry = read_key<int64_t>(j, "token_expiry", 0, faults);
    a.seen_uid = read_key<uint64_t>(j, "seen_uid", 0, faults);
    a.wall_uid = read_key<uint64_t>(j, "wall_uid", 0, faults);
    a.wall_set = read_key<bool>(j, "wall_set", false, faults);
    // Each letter is moved out of `j`, so its letters must not be read again after this loop.
    // Elements that are not objects are skipped.
    auto letters = j.find("letters");
    if (letters != j.end() && letters->is_array())
        for (json& e : *letters)
            if (e.is_object()) a.letters.push_back(letter_from_json(std::move(e), faults));
    a.purged = string_elements(j, "purged");
    a.allow = string_elements(j, "allow");
    a.uid_validity = validity_elements(j, faults);
    return a;
}

// Works on a full copy, so the caller's object keeps its letters. The parentheses matter: json{j}
// could wrap the object in an array.
Account account_from_json(const json& j, ReadFaults* faults) { return account_from_json(json(j), faults); }
