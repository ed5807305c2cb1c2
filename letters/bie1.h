// BIE1 sealing of Skrit letters on secp256k1: an ephemeral key, ECDH with the other side's key,
// SHA-512 of the compressed shared point split into IV (bytes 0-15), AES-128 key (16-31) and HMAC key
// (32-63), AES-128-CBC with PKCS#7 padding and an HMAC-SHA256 tag over magic, ephemeral key and
// ciphertext. Ciphertext bytes: "BIE1", 33-byte ephemeral key, AES ciphertext, 32-byte tag.
// Pure functions over bytes and hex texts, callable from any thread; they report failure only
// through their result and never throw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Magic (4) + ephemeral key (33) + one AES block (16) + tag (32): the shortest ciphertext.
inline constexpr size_t kBie1MinBytes = 85;

// Hex to bytes after removing every white-space character (space, \t, \n, \v, \f, \r); either case.
// False on odd length or a non-hex character. `out` is emptied first; an empty text gives true.
bool hex_to_bytes(const std::string& text, std::vector<uint8_t>& out);

// Compressed product point (33 bytes) of a 32-byte private scalar and a 33- or 65-byte SEC1 point.
// False unless both have those sizes, the point is on the curve and the product is not infinity.
bool ecdh_shared_point(const std::vector<uint8_t>& priv, const std::vector<uint8_t>& pub,
                       std::vector<uint8_t>& out);

// Seals `message` to the public key given in hex; `out_hex` is cleared first and holds lower-case
// hex on success. Each call draws a fresh ephemeral key.
bool bie1_encrypt(const std::string& message, const std::string& recipient_pub_hex, std::string& out_hex);

// Opens a ciphertext given in hex with the 32-byte private key given in hex. The tag is checked
// before anything is decrypted. `out` is cleared first and holds the message bytes on success.
bool bie1_decrypt(const std::string& cipher_hex, const std::string& priv_hex, std::string& out);
