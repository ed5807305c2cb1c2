// What the house service publishes for a Skrit recipient: its id record ("/api/bsvalias/id/" + the
// paymail) with the key to seal to, the Skrit and toll addresses and the minimum toll; and the
// reverse, for the inbox reader: the published key of a sender and whether a letter is for us. The
// lookups run on worker threads (the Skrit lookup and inbox workers, the e-mail send worker) over
// HTTPS with the house host pinned, except house_paymail_for, which runs on the UI thread. None
// throws; network failures end in the sentences below, an empty key or -1.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The house id record of `paymail` (a handle, or alias@domain, looked up with its case unchanged):
// the reply when it is a non-empty body that parses as a JSON object. Otherwise a null value and
// "Could not read that paymail." in `error`; so also, without a request, when no house is configured
// or the text is not of the paymail grammar (it only ever reaches the URL percent-encoded).
nlohmann::json read_paymail_record(const std::string& paymail, std::string& error);

// True only when `record` is an object holding "skritAddress", "tollAddress" and "skritMin", none
// null, both addresses non-empty strings and the minimum not negative. The minimum is a JSON number
// (a fraction cut toward zero) or the leading decimal integer of a string ("" and other text give 0);
// a number past the signed 64-bit range reads as the nearest end of it. Any other type counts as
// missing. The outputs are written only on success.
bool read_toll_fields(const nlohmann::json& record, std::string& skrit_address, std::string& toll_address,
                      int64_t& minimum);

// One recipient as its house record publishes it.
struct SkritRecipient {
    std::string pubkey;         // identity key to seal to, never empty
    std::string skrit_address;  // receives the letter's 1 sat
    std::string toll_address;   // receives the toll
    std::string ord_address;    // "ordAddress", else the wallet's lookup of it; may be empty
    int64_t skrit_min = 0;      // 0 to 100,000,000 once resolved
};

// The highest minimum toll a recipient may ask: 1 BSV.
inline constexpr int64_t kMaxSkritToll = 100000000;

// Appends `paymail` unless it is empty, holds no "@" or equals an entry ignoring ASCII case.
void add_paymail_candidate(std::vector<std::string>& list, const std::string& paymail);

// A non-empty object with read_toll_fields and a non-empty string "pubkey": only then is `out`
// written (ord_address only when "ordAddress" is a string).
bool read_skrit_recipient_fields(const nlohmann::json& record, SkritRecipient& out);

// Turns one typed recipient into its published record. A recipient at the house domain is looked up
// as typed; one on another host through its verified house paymail (house_handle_for_paymail: the
// other host's pki key must be the key of the house's id record), so a letter is never sealed to
// nor paid to a key its host does not speak for. Errors: "The letter needs a paymail.", "That name
// has no house paymail.", "Their toll is above 1 BSV.", "That paymail has not published a Skrit
// address.", "Could not read that paymail.". An empty ord_address is filled from the wallet
// (tw_vorn_resolve_handle, wallet_mutex taken and released around the network). Any worker.
bool resolve_skrit_recipient(const std::string& recipient, SkritRecipient& out, std::string& error);

// Keys looked up during one inbox run: (lower-cased paymail, published key) and ("to:" + the
// lower-cased recipient, its lower-cased key). Compared byte for byte; never shrinks.
using PubkeyCache = std::vector<std::pair<std::string, std::string>>;

// The "pubkey" of the paymail's house record, as published (empty when it cannot be read or is no
// string); asked once per run.
std::string published_pubkey(const std::string& paymail, PubkeyCache& cache);

// 1 when the letter's "to" names this identity (own key lower case), 0 when it names somebody else,
// -1 when that cannot be told (no own key, no paymail, no published key).
int letter_is_for_me(const std::string& to, const std::string& own_key, PubkeyCache& cache);

// The house paymail to put in a letter's "home" for the sender paymail: the sender itself at the
// house domain, its house paymail by contact, the identity's found house handle, the wallet's own
// house paymail, else the bare sender. UI thread (reads identity_handle and the contacts).
std::string house_paymail_for(const std::string& sender);
