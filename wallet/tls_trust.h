// The TLS trust of every handle of the program (HTTP, IMAP and SMTP alike), so a change of trust
// rules is made once. The store is built once per process: the system's root certificates (read
// from the Windows store; none in the native build, where libcurl's own bundle applies), written to
// a folder of this process in the temporary folder (removed at exit, written again when a clean-up
// empties it) that OpenSSL looks roots up in by subject as a chain needs them, and the test CA of
// tls_test_ca_file, handed to each handle from memory. Every handle parsing the whole
// system store instead cost a handshake seconds once a few ran at once (OpenSSL's certificate
// decoding contends on its locks, badly so under Wine). Revocation is checked best-effort. Any thread.
#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <string>

// Sets the CA store and the TLS options on `handle`, the peer's certificate and host name checked.
// With `system_roots` false only the test CA is added (libcurl's own defaults otherwise), for a
// second try without the system store. When the system store cannot be read, falls back to
// libcurl's own import of it; when its folder cannot be written, the roots go to each handle as PEM
// text.
void apply_tls_trust(CURL* handle, bool system_roots = true);

// Writes each certificate of the PEM text `pem` to a new folder under `parent` as OpenSSL's lookup by
// subject reads it ("<subject hash>.<n>", n counting certificates whose subjects share a hash).
// Returns the folder (UTF-8), or "" when `pem` holds no certificate or a file could not be written
// (nothing is left behind then). The caller removes the folder. Any thread.
std::string write_roots_folder(const std::string& pem, const std::filesystem::path& parent);

// The system's root certificates that may sign a server, as PEM text, read on every call: valid
// today and, where the certificate limits its uses, allowed for server authentication. "" when the
// store cannot be read (always in the native build).
std::string system_roots_pem();

// PEM text of one DER certificate.
std::string der_to_pem(const unsigned char* der, size_t size);
