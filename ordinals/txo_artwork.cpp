/*
 * The txo_ functions choose which "data" value of a record to read, the record's own first and
 * then its origin's, and artwork_kind and is_identity_map judge that value once map_of_app has
 * matched the app. Between them travel borrowed pointers into the caller's JSON, valid only while
 * that JSON lives unchanged. The name is filled as soon as the app matches, so it can be set even
 * when the kind comes back empty.
 */
#include "ordinals/txo_artwork.h"

#include "ordinals/art_tags.h"
#include "wallet/inscription_index.h"
#include "ordinals/inscription_names.h"

namespace {

using nlohmann::json;

// data.map when it is an object whose "app" is exactly `app`.
const json* map_of_app(const json& data, const char* app) {
    if (!data.is_object()) return nullptr;
    auto map = data.find("map");
    if (map == data.end() || !map->is_object()) return nullptr;
    auto it = map->find("app");
    return it != map->end() && it->is_string() && it->get_ref<const std::string&>() == app ? &*map : nullptr;
}

std::string text_of(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A name already found is kept. The record's own data is read first, so the origin's name counts
// only when the first one was missing or empty after cleaning.
void fill_name(std::string* name, const json& map) {
    if (!name || !name->empty()) return;
    *name = clean_display_name(text_of(map, "name"));
}

const json* record_data(const json& txo) {
    if (!txo.is_object()) return nullptr;
    auto it = txo.find("data");
    return it != txo.end() ? &*it : nullptr;
}

const json* origin_data(const json& txo) {
    if (!txo.is_object()) return nullptr;
    auto origin = txo.find("origin");
    if (origin == txo.end() || !origin->is_object()) return nullptr;
    auto it = origin->find("data");
    return it != origin->end() ? &*it : nullptr;
}

}  // namespace

std::string artwork_kind(std::string* name, const json& data) {
    const json* map = map_of_app(data, "RarEveduziro");
    if (!map) return {};
    fill_name(name, *map);
    const std::string tag = text_of(*map, "tag");
    const std::string word = decrypt_art_tag(tag);
    if (word == "Artwork" || word == "Certificate") return word;
    // The raw tag is measured here, not the decrypted word, so a tag that decrypts to neither word
    // can still give a kind.
    if (tag.size() == 70) return "Artwork";
    if (tag.size() == 78) return "Certificate";
    const std::string type = data_content_type(data);
    if (type.rfind("image/", 0) == 0) return "Artwork";
    if (type == "application/json") return "Certificate";
    return {};
}

std::string txo_artwork_kind(const json& txo, std::string* name) {
    std::string kind;
    if (const json* data = record_data(txo)) kind = artwork_kind(name, *data);
    // Reached when the record has no data, another app, or the right app without a recognisable
    // kind.
    if (kind.empty())
        if (const json* inner = origin_data(txo)) kind = artwork_kind(name, *inner);
    return kind;
}

bool is_identity_map(std::string* name, const json& data) {
    const json* map = map_of_app(data, "TarrowickId");
    if (!map) return false;
    fill_name(name, *map);
    return true;
}

bool is_identity_txo(const json& txo, std::string* name) {
    if (const json* data = record_data(txo); data && is_identity_map(name, *data)) return true;
    const json* inner = origin_data(txo);
    return inner && is_identity_map(name, *inner);
}
