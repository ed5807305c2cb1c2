#include "core/charset.h"
#include "core/json_read.h"
#include "core/json_write.h"
#include "core/letter.h"
#include "core/letter_json.h"
#include "core/text_helpers.h"

#include <type_traits>

using nlohmann::json;

namespace {

// Every saved field of a letter as (key, value), the one list both writers below use, so a new
// field is added here once. `body` is the body as stored: valid UTF-8, cut to 200,000 bytes.
template <class Put>
void saved_fields(const Letter& l, const std::string& body, Put&& put) {
    put("uid", l.uid);
    put("message_id", l.message_id);
    put("from", l.from);
    put("home", l.home);
    put("to", l.to);
    put("subject", l.subject);
    put("date", l.date);
    put("in_reply", l.in_reply);
    put("references", l.references);
    put("auto_submitted", l.auto_submitted);
    put("list_unsub", l.list_unsub);
    put("precedence", l.precedence);
    put("auth", l.auth);
    put("body", body);
    put("held", l.held);
    put("unread", l.unread);
    put("replied", l.replied);
    put("outgoing", l.outgoing);
    put("trashed", l.trashed);
    put("sent_copy", l.sent_copy);
    put("released", l.released);
    put("pinned", l.pinned);
    put("flagged", l.flagged);
    put("favourite", l.favourite);
    put("high_pri", l.high_pri);
    put("archived", l.archived);
    put("cal_asked", l.cal_asked);
    put("folder", l.folder);
    put("shelf", l.shelf);
    put("cal_date", l.cal_date);
    put("cal_sub", l.cal_sub);
    put("owner", l.owner);
    put("invoice", l.invoice);
    put("invoice_index", uint64_t{l.invoice_index});
    put("paid", l.paid);
    put("pay_tx", l.pay_tx);
    put("pay_sats", l.pay_sats);
    put("pay_real", l.pay_real > 0 ? l.pay_real : int64_t{0});
    put("ask", l.ask);
    put("signer", l.signer);
    put("sig", l.sig);
}

}  // namespace

json letter_to_json(const Letter& l) {
    json j = json::object();
    saved_fields(l, cap_utf8(l.body), [&](const char* key, const auto& value) { j[key] = value; });
    return j;
}

void append_letter_json(std::string& out, const Letter& l, unsigned indent) {
    // The body is written from the record itself unless it must be cut first; the writer checks its
    // UTF-8 as it goes and repairs it the way letter_to_json does only when that finds a fault.
    std::string cut;
    const bool as_stored = l.body.size() <= kMaxStoredText;
    if (!as_stored) cut = cap_utf8(l.body);
    const std::string& body = as_stored ? l.body.str() : cut;
    JsonObjectWriter object(out, indent);
    saved_fields(l, body, [&](const char* key, const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
            object.add(key, value, &value == &body ? &cap_utf8 : nullptr);
        else object.add(key, value);
    });
    // The keys are the same for every letter, so their order is found once.
    static const std::vector<unsigned char> order = object.key_order();
    object.finish(order);
}

Letter letter_from_json(json&& j, ReadFaults* faults) {
    if (!j.is_object()) (void)j.value("uid", std::string());  // throws the library's own type error
    Letter l;
    auto s = [&](const char* key) { return take_string(j, key, faults); };
    auto b = [&](const char* key, bool fallback) { return read_key<bool>(j, key, fallback, faults); };
    auto n = [&](const char* key) { return read_key<int64_t>(j, key, 0, faults); };
    l.uid = s("uid");
    l.message_id = s("message_id");
    l.from = s("from");
    l.home = s("home");
    l.to = s("to");
    l.subject = s("subject");
    l.date = s("date");
    l.in_reply = s("in_reply");
    l.references = s("references");
    l.auto_submitted = s("auto_submitted");
    l.list_unsub = s("list_unsub");
    l.precedence = s("precedence");
    l.auth = s("auth");
    l.body = s("body");
    l.held = b("held", false);
    l.unread = b("unread", true);
    l.replied = b("replied", false);
    l.outgoing = b("outgoing", false);
    l.trashed = b("trashed", false);
    l.sent_copy = b("sent_copy", false);
    l.released = b("released", false);
    l.pinned = b("pinned", false);
    l.flagged = b("flagged", false);
    l.favourite = b("favourite", false);
    l.high_pri = b("high_pri", false);
    l.archived = b("archived", false);
    l.cal_asked = b("cal_asked", false);
    l.folder = s("folder");
    l.shelf = s("shelf");
    l.cal_date = s("cal_date");
    l.cal_sub = s("cal_sub");
    l.owner = s("owner");
    l.invoice = s("invoice");
    if (j.contains("invoice_index")) l.invoice_index = read_key<uint32_t>(j, "invoice_index", 0, faults);
    l.paid = s("paid");
    l.pay_tx = s("pay_tx");
    l.pay_sats = n("pay_sats");
    l.pay_real = n("pay_real");
    l.ask = n("ask");
    l.signer = s("signer");
    l.sig = s("sig");
    return l;
}

Letter letter_from_json(const json& j, ReadFaults* faults) { return letter_from_json(json(j), faults); }
