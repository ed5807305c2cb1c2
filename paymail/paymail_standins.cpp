// Stand-ins for paymail functions still being built: each answers as finding nothing. Delete a
// stand-in here when the real function lands.
#include "paymail/house_handle.h"

std::string house_handle_for_paymail(const std::string&) { return {}; }
