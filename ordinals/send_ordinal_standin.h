// Stand-in for handing over an inscription or token until the ordinal sender lands: nothing is sent.
// Delete this file and its .cpp then.
#pragma once

#include <string>

// Hands one inscription, or `amount` of a token, to `destination`: "success: " + txid or
// "error: " + sentence; here always an error.
std::string tw_vorn_send_ordinal(const std::string& origin_or_token, const std::string& destination,
                                 const std::string& amount);
