// Native twin for the sanitizer build, which has no dnsapi: no SRV target, so the paymail domain
// itself is asked.
#include "paymail/bsvalias.h"

std::string bsvalias_srv_lookup(const std::string&) { return {}; }
