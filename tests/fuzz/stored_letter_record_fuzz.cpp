// An element of a damaged state file's letter list: the straight reader either refuses it or reads
// the very letter the general parser and letter_from_json make of it, with no fault counted.
#include "core/json_read.h"
#include "core/letter_json.h"
#include "core/stored_letters_record.h"
#include "fuzz_input.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_text(data, size);
    std::vector<char> scratch;
    Letter straight;
    if (!read_letter_record(text, straight, scratch)) return 0;
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) std::abort();
    ReadFaults faults;
    const Letter general = letter_from_json(doc, &faults);
    if (faults.count != 0 || letter_to_json(straight) != letter_to_json(general) || straight.body != general.body ||
        straight.pay_real != general.pay_real)
        std::abort();
    return 0;
}
