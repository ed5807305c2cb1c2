#include "ordinals/bsv20_fields.h"

#include "ordinals/inscription_names.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A string member, empty when absent; false when present with another type.
bool text_member(const json& doc, const char* name, std::string& out) {
    auto it = doc.find(name);
    if (it == doc.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool read_fields(const json& doc, Bsv20Fields& out) {
    if (!doc.is_object()) return false;
    std::string p;
    if (!text_member(doc, "p", p) || p != "bsv-20") return false;
    if (!text_member(doc, "op", out.op)) return false;
    out.amt = read_amt_text(doc);
    if (!text_member(doc, "sym", out.sym)) return false;
    out.dec = read_dec_text(doc);
    if (!text_member(doc, "icon", out.icon)) return false;
    std::string name;
    if (!text_member(doc, "name", name)) return false;
    out.name = clean_display_name(name);
    if (!text_member(doc, "id", out.id)) return false;
    return !out.amt.empty();
}

}  // namespace

bool parse_bsv20_fields(const std::string& body, Bsv20Fields& out) {
    out = Bsv20Fields{};
    if (body.empty()) return false;
    const json doc = json::parse(body, nullptr, false);
    return !doc.is_discarded() && read_fields(doc, out);
}

bool parse_bsv20_fields(const Bytes& body, Bsv20Fields& out) {
    return parse_bsv20_fields(std::string(body.begin(), body.end()), out);
}
