/*
 * Turns the raw result of a send, either a status with a txid or a service's sentence, into a
 * filled SendOutcome. Fields that a builder leaves alone keep the struct's defaults, such as the
 * empty txid after a refusal.
 */
#include "wallet/send_outcome.h"

#include "wallet/broadcast_replies.h"

namespace {

RefusalCause cause_of(const std::string& text) {
    if (is_double_spend_error(text)) return RefusalCause::double_spend;
    if (is_missing_inputs_error(text)) return RefusalCause::missing_inputs;
    return RefusalCause::none;
}

}  // namespace

std::string sent_text(SendStatus status, const std::string& txid) {
    if (status == SendStatus::unconfirmed)
        return "success: " + txid + " sent, not confirmed yet. Do not pay again until it shows.";
    return "success: " + txid;
}

SendOutcome sent_outcome(SendStatus status, const std::string& txid) {
    SendOutcome o;
    o.status = status;
    o.txid = txid;
    o.text = sent_text(status, txid);
    return o;
}

SendOutcome refused_outcome(const std::string& text) {
    SendOutcome o;
    o.status = SendStatus::refused;
    o.cause = cause_of(text);
    o.text = text;
    return o;
}

SendOutcome failed_outcome(const std::string& text) {
    // Takes cause and text from the refusal and overwrites only the status, so both kinds classify
    // a sentence alike.
    SendOutcome o = refused_outcome(text);
    o.status = SendStatus::failed;
    return o;
}
