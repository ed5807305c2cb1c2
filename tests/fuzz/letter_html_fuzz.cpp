// A letter's HTML body from any sender: the cleaner in both forms and the whole letter page, e-mail
// and Skrit. The cleaned markup never holds an element that runs, frames or loads: text and attribute
// values are escaped, so "<" + such a name can only be an element the cleaner wrote.
#include "fuzz_input.h"
#include "view/html_sanitizer.h"
#include "view/letter_page.h"
#include "view/page_text.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_text(data, size);
    for (bool whole : {false, true}) {
        SanitizedHtml cleaned = clean_letter_html(text, whole);
        std::string lower = ascii_lower(cleaned.html);
        for (const char* tag : {"<script", "<iframe", "<object", "<embed", "<svg", "<math", "<base", "<link", "<form"})
            if (lower.find(tag) != std::string::npos) std::abort();
    }
    Letter letter;
    letter.body = text;
    build_letter_page(&letter);
    letter.folder = "skrit";
    build_letter_page(&letter);
    return 0;
}
