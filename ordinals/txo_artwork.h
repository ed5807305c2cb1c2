// Artwork and identity readers of the indexer's txo records: whether an output is an artwork or a
// certificate of the maker's artwork scheme (MAP app "RarEveduziro"), or one of the maker's
// identity items (MAP app "TarrowickId"), with the item's MAP name.
// A name holder, when given and still empty, receives the cleaned MAP "name". The artwork kind is a
// display hint: "Certificate" here never makes an output count as an identity certificate, which
// only is_identity_txo and an identity issue decide.
// Pure readers: no state, no lock, any thread; a missing or mistyped member gives empty or false.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// "Artwork", "Certificate" or empty for a "data" object: the decrypted MAP tag when it is one of
// the two words, else the tag's length (70 hex digits "Artwork", 78 "Certificate"), else the
// content type ("image/..." "Artwork", exactly "application/json" "Certificate").
std::string artwork_kind(std::string* name, const nlohmann::json& data);
// artwork_kind of the record's "data", else of the "data" inside an "origin" object.
std::string txo_artwork_kind(const nlohmann::json& txo, std::string* name);

// The "data" object's MAP app is exactly "TarrowickId".
bool is_identity_map(std::string* name, const nlohmann::json& data);
// is_identity_map of the record's "data", else of the "data" inside an "origin" object.
bool is_identity_txo(const nlohmann::json& txo, std::string* name);
