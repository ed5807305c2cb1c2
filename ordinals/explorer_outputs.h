// Reading the outputs of the block explorer's transaction JSON as the ordinal scanners need them:
// an output's index and value, the P2PKH lock beside an inscription envelope, and which watch
// address a key hash stands for; and the names of the plain files of a folder.
// Pure readers (the folder listing reads the file system only): no lock, any thread, no exception.
#pragma once

#include "ordinals/inscription_envelope.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The string member of an object; empty when the value is no object or the member is missing or
// of another type.
std::string json_text(const nlohmann::json& obj, const char* key);

// The output's integer "n" when it has one, else its position in the "vout" array.
int32_t explorer_output_index(const nlohmann::json& output, size_t position);

// The output's value in satoshis: an integer "satoshis", else "value" in BSV times 10^8 rounded;
// 0 for anything else, a negative value or more than 21,000,000 BSV.
int64_t explorer_output_sats(const nlohmann::json& output);

// The decoded "scriptPubKey"."hex" of an output; empty when any member is missing, of another type,
// empty or not hex.
Bytes explorer_output_script(const nlohmann::json& output);

// A P2PKH lock followed at byte 25 by an inscription envelope, or an envelope at byte 0 followed
// directly by a P2PKH lock: the lock's key hash and the envelope. False (hash zeroed, envelope
// cleared) for any other script.
bool p2pkh_inscription(const Bytes& script, uint8_t hash20[20], InscriptionEnvelope& envelope);

// The first address of the list whose Base58Check decoding is the hash; empty when none.
std::string watch_address_for(const std::vector<std::string>& addresses, const uint8_t hash20[20]);

// The names of the regular files directly in the folder, in the order the system lists them;
// empty when the folder is missing or cannot be read.
std::vector<std::string> folder_file_names(const std::string& folder);
