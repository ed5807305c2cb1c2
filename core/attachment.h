// One attachment of a letter as read from the letter's BODYSTRUCTURE. Kept with the letter in memory
// only (never saved); the letter view hands an entry back to the downloader. Plain value record.
#pragma once

#include <cstdint>
#include <string>

struct Attachment {
    std::string section;   // IMAP body-part number, such as "2" or "1.3"
    std::string name;      // file name to show and save under (UTF-8), never empty once read
    std::string type;      // "type/subtype", lower case
    std::string encoding;  // the declared transfer encoding, lower case ("base64", "7bit", "x-uuencode" ...)
    int32_t size = 0;      // body size in bytes as the server states it; 0 when not found
};
