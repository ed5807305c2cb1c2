// Which addresses belong to the user and to the pay-as identity, which house paymail a contact's
// e-mail address stands for, how two texts compare, the mail-check kind of the list filter and the
// txid inside a wallet reply. The address tests read state globals and `contacts` without
// state_mutex and run on the UI thread; the pure ones on any thread.
#pragma once

#include <string>
#include <vector>

// The identity paymail whose house paymail was last found, and that house paymail. UI thread only;
// not saved.
inline std::string identity_paymail;
inline std::string identity_handle;

// False when `a` is empty; otherwise ASCII case-blind equality.
bool equals_nocase(const std::string& a, const std::string& b);
// Longer than "@" + house_host and ending with exactly that; false without a house.
bool is_house_paymail(const std::string& text);
// The mail-check kind of a list filter: 0, 1 and 2 as they are, 3 to 6 give 0, others unchanged.
int pull_mode_for(int filter);
// pull_mode_for(pull).
int pull_mode();
// The txid of a "success:" wallet reply: the first word after it when it has at least 64
// characters; empty otherwise.
std::string txid_from_wallet_reply(const std::string& reply);

// The identity's paymails on other hosts (tw_vorn_other_host_paymails split at "," and trimmed).
std::vector<std::string> my_other_paymails();
// The address is the ready wallet's house paymail or one of my_other_paymails (case-blind).
bool is_my_address(const std::string& address);
// The house paymail (lower case) of the first contact whose e-mail is the bare address and whose
// paymail is a house paymail; empty for an address without "@", one at the house domain, or none.
std::string paymail_for_address(const std::string& address);
// True when `address` is the current identity (pay_as, else the house paymail), its paymail in the
// contacts, its house paymail by contact, or the house paymail found for it; false for empty.
bool is_pay_as_address(const std::string& address);
