// Stand-ins for the house record lookups of Skrit recipients: every lookup fails with the lookup's
// own sentence, so nothing is paid on their word. Delete when letters/skrit_recipients.cpp lands.
#include "letters/skrit_recipients_standin.h"

nlohmann::json read_paymail_record(const std::string&, std::string& error) {
    error = "Could not read that paymail.";
    return nullptr;
}

bool read_toll_fields(const nlohmann::json&, std::string&, std::string&, int64_t&) { return false; }
