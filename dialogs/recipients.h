// The addresses of a cross-send: e-mail addresses to paymails and back through the contacts, and
// the user's own paymails on other hosts kept as typed. Reads `contacts`, `house_host` and the
// payname file without a lock: UI thread. The one network part, the house handles of paymails on
// other hosts, is asked for on a worker (look_up_house_handles) and handed back to the conversion.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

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
// empty with "That contact has no email." or "That contact has no paymail." in `error`. Converting
// to paymails asks the network through house_handle_for_paymail: a worker's call, never the UI's.
std::string convert_recipients(const std::string& list, bool to_email, std::string& error);
// The same with the house lookup given (known_house_handles on the UI thread).
std::string convert_recipients_with(const std::string& list, bool to_email, std::string& error,
                                    const HouseHandleLookup& house_handle);

// The addresses whose house handle a conversion of these lists to paymails asks for (lower-cased
// and bare, on a domain that is not the house's, not the user's own), each once, in order.
std::vector<std::string> house_handle_queries(const std::vector<std::string>& lists);
// The handle of each address by `lookup` (empty for none), one after the other. Blocking: a worker.
using HouseHandles = std::map<std::string, std::string>;
HouseHandles look_up_house_handles(const std::vector<std::string>& addresses, const HouseHandleLookup& lookup);
// A lookup that answers from handles found before and never asks the network.
HouseHandleLookup known_house_handles(const HouseHandles& found);
