// What a Skrit reader takes from outside: a transaction answer with its data output, the envelope in
// it, the signed letter it opens to, and a house id record with the recipient's toll fields.
#include "fuzz_input.h"
#include "letters/explorer_json.h"
#include "letters/skrit_letter.h"
#include "letters/skrit_recipients.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_text(data, size);
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    SkritEnvelope envelope;
    parse_skrit_envelope(text, envelope);
    if (doc.is_object()) parse_skrit_envelope(op_return_payload(doc), envelope);
    SkritSignedLetter letter;
    if (parse_skrit_letter(text, letter)) {
        skrit_signature_valid(letter);
        stored_skrit_letter(letter, "txid", letter.from, false);
        skrit_sent_copy(letter, "txid", 1);
    }
    std::string skrit, toll;
    int64_t min = 0;
    read_toll_fields(doc, skrit, toll, min);
    SkritRecipient r;
    read_skrit_recipient_fields(doc, r);
    return 0;
}
