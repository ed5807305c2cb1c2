// Stand-ins for the house record lookups of Skrit recipients until they land in
// letters/skrit_recipients.h: no record is ever read. Delete this file and its .cpp then.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// The house id record of `paymail`; here always a null value with "Could not read that paymail.".
nlohmann::json read_paymail_record(const std::string& paymail, std::string& error);
// True only when the record holds a Skrit address, a toll address and a minimum that is not negative.
bool read_toll_fields(const nlohmann::json& record, std::string& skrit_address, std::string& toll_address,
                      int64_t& minimum);
