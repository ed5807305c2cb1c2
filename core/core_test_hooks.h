// What tests change of the core's behaviour. Only tests and the code that reads a hook include this
// header; the program never sets one, so each keeps the value given here.
#pragma once

#include <string>

// Empty in the program. Tests put the path of their loopback CA here, and every TLS call then
// trusts that CA as well (CURLOPT_CAINFO); the program itself uses the Windows store.
inline std::string tls_test_ca_file;
