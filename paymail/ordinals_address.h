// The ordinals address to send an inscription to, for a recipient of an e-mail that carries one.
// Any worker; the caller holds no wallet_mutex.
#pragma once

#include <string>

// A handle, a house paymail or a 1-address: tw_vorn_resolve_handle in ordinals form (the registry,
// then the house). A paymail on another host: the ordinals address of its verified house paymail
// (house_handle_for_paymail); the other host is never asked for a payment destination, so looking
// up an address registers no payment notice. `sender_paymail` names the paying identity; the lookup
// itself needs nothing of it. Empty with "no Vorn wallet. Create first.", "That name has no
// ordinals address on the house paymail." or the sentence of the handle lookup.
std::string ordinals_address_for(const std::string& recipient, const std::string& sender_paymail, std::string& error);
