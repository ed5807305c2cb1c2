// The TLS trust of every handle of the program (HTTP, IMAP and SMTP alike), so a change of trust
// rules is made once. The store is built once per process: the system's root certificates (read
// from the Windows store; none in the native build, where libcurl's own bundle applies) and the
// test CA of tls_test_ca_file, in one PEM text handed to each handle from memory. Revocation is
// checked best-effort. Any thread.
#pragma once

#include <curl/curl.h>

#include <string>

// Sets the CA store and the TLS options on `handle`. With `system_roots` false only the test CA is
// added (libcurl's own defaults otherwise), for a second try without the system store. When the
// system store cannot be read, falls back to libcurl's own import of it.
void apply_tls_trust(CURL* handle, bool system_roots = true);

// The system's root certificates that may sign a server, as PEM text, read on every call: valid
// today and, where the certificate limits its uses, allowed for server authentication. "" when the
// store cannot be read (always in the native build).
std::string system_roots_pem();

// PEM text of one DER certificate.
std::string der_to_pem(const unsigned char* der, size_t size);
