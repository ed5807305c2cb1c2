/*
 * Builds the output script by appending to one buffer, so the order of the calls is the order of
 * the bytes. inscription_output_script writes the lock and the envelope, then passes the same
 * buffer to art_ownership_map with the name json_name found.
 */
#include "ordinals/inscription_script.h"

#include "core/text_helpers.h"
#include "wallet/tw_vorn_session.h"

#include <nlohmann/json.hpp>

namespace {

void push_text(Bytes& script, const std::string& text) { push_script_data(script, Bytes(text.begin(), text.end())); }

std::string json_name(const std::string& name_text) {
    const nlohmann::json doc = nlohmann::json::parse(name_text, nullptr, false);
    if (!doc.is_object()) return {};
    auto it = doc.find("name");
    return it != doc.end() && it->is_string() ? cut_utf8(it->get<std::string>(), 48) : std::string();
}

}  // namespace

void art_ownership_map(Bytes& script, const std::string& name, const std::string& tag) {
    if (tag.empty()) return;
    script.push_back(0x6A);
    for (const char* word : {"1PuQa7K62MiKCtssSLKy1kh56WWU7MtUR5", "SET", "app", "RarEveduziro", "type", "ord"})
        push_text(script, word);
    // The data after "SET" is read as key and value pairs, so a key is pushed with its value or
    // not at all.
    if (!name.empty()) {
        push_text(script, "name");
        push_text(script, name);
    }
    push_text(script, "tag");
    push_text(script, tag);
}

Bytes inscription_output_script(const uint8_t hash20[20], const std::string& content_type, const Bytes& body,
                                const std::string& name_text, const std::string& tag) {
    Bytes script = p2pkh_script(hash20);
    // OP_FALSE makes OP_IF skip to the closing 0x68, so the envelope never runs and the P2PKH lock
    // alone decides spending.
    script.push_back(0x00);
    script.push_back(0x63);
    push_text(script, "ord");
    script.push_back(0x51);
    push_text(script, content_type);
    if (!name_text.empty()) {
        script.push_back(0x55);
        push_text(script, name_text);
    }
    // OP_0 in the place of a field number starts the body, so fields must be pushed before it.
    script.push_back(0x00);
    push_script_data(script, body);
    script.push_back(0x68);
    if (!tag.empty()) art_ownership_map(script, json_name(name_text), tag);
    return script;
}
