// Stand-in for the recipient's ordinals address until paymail/ordinals_address.h lands: no address
// is ever found. Delete this file and its .cpp then.
#pragma once

#include <string>

// The recipient's ordinals address, or empty with a sentence in `error`; here always empty.
std::string ordinals_address_for(const std::string& recipient, const std::string& sender_paymail, std::string& error);
