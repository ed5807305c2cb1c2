// Stand-in for the recipient's ordinals address: no ordinal is handed over on its word. Delete when
// paymail/ordinals_address.cpp lands.
#include "paymail/ordinals_address_standin.h"

std::string ordinals_address_for(const std::string&, const std::string&, std::string& error) {
    error = "That name has no ordinals address on the house paymail.";
    return {};
}
