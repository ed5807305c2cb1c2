/*
 * Turns an inscription body into token fields in two stages: a look at the first significant byte,
 * then a parse. The byte overload copies the body into a string only once that look has passed and
 * hands over to the string overload, which parses and lets read_fields fill the struct.
 */
#include "ordinals/bsv20_fields.h"

#include "core/json_members.h"
#include "ordinals/inscription_names.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

bool read_fields(const json& doc, Bsv20Fields& out) {
    if (!doc.is_object()) return false;
    std::string p;
    // The local string starts empty, so a missing "p" fails here just as a different value does.
    if (!read_optional_string_member(doc, "p", p) || p != "bsv-20") return false;
    if (!read_optional_string_member(doc, "op", out.op)) return false;
    out.amt = read_amt_text(doc);
    if (!read_optional_string_member(doc, "sym", out.sym)) return false;
    out.dec = read_dec_text(doc);
    if (!read_optional_string_member(doc, "icon", out.icon)) return false;
    std::string name;
    if (!read_optional_string_member(doc, "name", name)) return false;
    out.name = clean_display_name(name);
    if (!read_optional_string_member(doc, "id", out.id)) return false;
    return !out.amt.empty();
}

// Only an object can be a token body: anything else is told apart without a failed parse or a
// copy (the listing asks this of every image and text it holds).
template <class Text> bool may_be_object(const Text& body) {
    // A UTF-8 byte order mark is stepped over: EF BB BF 7B starts the look at index 3 and finds
    // the brace.
    size_t start = body.size() >= 3 && static_cast<unsigned char>(body[0]) == 0xEF &&
                           static_cast<unsigned char>(body[1]) == 0xBB && static_cast<unsigned char>(body[2]) == 0xBF
                       ? 3
                       : 0;
    // These four are the blanks JSON allows. A body of blanks alone ends with start equal to
    // size(), which the return line tests before it indexes.
    while (start < body.size() && (body[start] == ' ' || body[start] == '\t' || body[start] == '\r' || body[start] == '\n'))
        ++start;
    return start < body.size() && body[start] == '{';
}

}  // namespace

bool parse_bsv20_fields(const std::string& body, Bsv20Fields& out) {
    out = Bsv20Fields{};
    if (!may_be_object(body)) return false;
    // The third argument turns parse exceptions off; a syntax error gives a discarded value
    // instead, which has to be tested before use.
    const json doc = json::parse(body, nullptr, false);
    return !doc.is_discarded() && read_fields(doc, out);
}

bool parse_bsv20_fields(const Bytes& body, Bsv20Fields& out) {
    if (!may_be_object(body)) {
        out = Bsv20Fields{};
        return false;
    }
    return parse_bsv20_fields(std::string(body.begin(), body.end()), out);
}
