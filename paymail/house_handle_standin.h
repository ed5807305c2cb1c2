// The house paymail held by the same identity as a paymail of another domain. Being built
// elsewhere; until it lands paymail/house_handle_standin.cpp finds none.
#pragma once

#include <string>

// The house handle, or empty when there is none or a lookup fails. Blocking HTTPS requests; any thread.
std::string house_handle_for_paymail(const std::string& paymail);
