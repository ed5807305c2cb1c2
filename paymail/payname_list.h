// The identity's paymails on other hosts, from the payname file "/payname/payname.json" under the
// data root that the companion program keeps. The mail program only reads it; each call reads it
// anew.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The entries of the payname file as one array: a top-level array as it is, an object's "names"
// array, or an object with a "paymail" member as the only entry. Empty for a missing, unreadable or
// malformed file. No lock; any thread.
nlohmann::json load_payname_list();

// The paymails of `entries` that belong to the key (66 characters, compared case-blind) and the
// current address (exactly), lower-cased, in order, joined by ", ": each an alias and a domain of the
// paymail grammar, the domain not the house domain. Members of another type than a string count as
// absent. Pure.
std::string other_host_paymails(const nlohmann::json& entries, const std::string& key, const std::string& address);

// other_host_paymails of the loaded wallet (identity key of an HD wallet, else its current key, and
// its current address); empty without a wallet, and then the file is not read. Takes wallet_mutex
// briefly; must not be called with paymail_registry_mutex held. Any thread.
std::string tw_vorn_other_host_paymails();
