#include "paymail/paymail_registry.h"

void set_ord_address_all(const std::string&) {}
