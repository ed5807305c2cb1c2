// Which paymail a letter row's avatar stands for, and the address an avatar request is filed
// under. Read the state globals, contacts and the identity's house paymail without a lock: UI
// thread only.
#pragma once

#include "core/letter.h"

#include <string>

// The paymail of the letter's other party (`to` for own letters, else `from`), a house paymail it
// maps to through the contacts or the identity search, the house paymail of an incoming letter's
// `home`, or empty.
std::string avatar_paymail_for(const Letter& letter);

// The lower-cased address, replaced by its contact's house paymail when it is not at the house;
// empty when the result has no "@".
std::string avatar_request_address(const std::string& address);
