// The house, WhatsOnChain and ARC broadcast answers.
#include "fuzz_input.h"
#include "wallet/broadcast_replies.h"

// Every reader gets the same text, including replies shaped for another service. read_arc_reply
// runs twice, with a txid to compare and with an empty one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply = fuzz_text(data, size);
    const std::string txid(64, 'a');
    read_house_reply(reply, txid);
    woc_reply_txid(reply);
    read_arc_reply(reply, txid);
    read_arc_reply(reply, "");
    arc_problem_text(reply);
    arc_status_reports_conflict(reply);
    is_double_spend_error(reply);
    is_missing_inputs_error(reply);
    is_already_known_error(reply);
    return 0;
}
