// The addresses of a cross-send: e-mail addresses to paymails and back through the contacts, and
// the user's own paymails on other hosts kept as typed. Reads `contacts`, `house_host` and the
// payname file without a lock; UI thread only (converting to paymails may wait on the network).
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

// The entries (load_payname_list's array) list the address in a "paymail" member, ignoring ASCII case.
bool payname_entries_hold(const nlohmann::json& entries, const std::string& address);
// The address is listed in the companion's payname file; false without "@" or without a readable file.
bool in_payname_list(const std::string& address);
// One of the user's own paymails (is_my_address or the payname file) not at the house domain.
bool is_other_host_own_paymail(const std::string& address);
// The converted list with each typed entry that is an own other-host paymail put back, lower-cased
// and bare; the converted text as it is when the lists differ in length or nothing was typed.
std::string keep_own_paymails(const std::string& typed, const std::string& converted);

// The house handle of a paymail on another domain; empty for none.
using HouseHandleLookup = std::function<std::string(const std::string& paymail)>;
// The list converted to e-mail addresses (to_email) or paymails, entries joined by ", "; on failure
// empty with "That contact has no email." or "That contact has no paymail." in `error`.
std::string convert_recipients(const std::string& list, bool to_email, std::string& error);
// The same with the house lookup given (house_handle_for_paymail in the program).
std::string convert_recipients_with(const std::string& list, bool to_email, std::string& error,
                                    const HouseHandleLookup& house_handle);
