#include "core/json_read.h"
#include "core/letter.h"
#include "core/text_helpers.h"

using nlohmann::json;

json letter_to_json(const Letter& l) {
    json j = json::object();
    j["uid"] = l.uid;
    j["message_id"] = l.message_id;
    j["from"] = l.from;
    j["home"] = l.home;
    j["to"] = l.to;
    j["subject"] = l.subject;
    j["date"] = l.date;
    j["in_reply"] = l.in_reply;
    j["references"] = l.references;
    j["auto_submitted"] = l.auto_submitted;
    j["list_unsub"] = l.list_unsub;
    j["precedence"] = l.precedence;
    j["auth"] = l.auth;
    j["body"] = cap_utf8(l.body);
    j["held"] = l.held;
    j["unread"] = l.unread;
    j["replied"] = l.replied;
    j["outgoing"] = l.outgoing;
    j["trashed"] = l.trashed;
    j["sent_copy"] = l.sent_copy;
    j["released"] = l.released;
    j["pinned"] = l.pinned;
    j["flagged"] = l.flagged;
    j["favourite"] = l.favourite;
    j["high_pri"] = l.high_pri;
    j["archived"] = l.archived;
    j["cal_asked"] = l.cal_asked;
    j["folder"] = l.folder;
    j["shelf"] = l.shelf;
    j["cal_date"] = l.cal_date;
    j["cal_sub"] = l.cal_sub;
    j["owner"] = l.owner;
    j["invoice"] = l.invoice;
    j["invoice_index"] = l.invoice_index;
    j["paid"] = l.paid;
    j["pay_tx"] = l.pay_tx;
    j["pay_sats"] = l.pay_sats;
    j["pay_real"] = l.pay_real > 0 ? l.pay_real : int64_t{0};
    j["ask"] = l.ask;
    j["signer"] = l.signer;
    j["sig"] = l.sig;
    return j;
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
