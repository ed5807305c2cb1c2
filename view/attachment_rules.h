// Which attachments the program refuses to open (by file-name extension and by MIME type) and the
// text of an attachment chip. Pure functions over UTF-8 strings; any thread (the mail workers and the
// write window call the tests too), no state.
#pragma once

#include "core/attachment.h"

#include <string>
#include <string_view>

// True when any dot-separated part after the first dot of the name, lower-cased, is a refused
// extension (report.exe.pdf is refused, exe.pdf passes). Trailing dots and spaces, which Windows
// drops from a saved name, are removed first.
bool is_dangerous_extension(std::string_view name);

// True when the lower-cased type contains any refused part ("javascript", "text/html", ...).
bool is_dangerous_mime(std::string_view mime);

// The chip text: the name ("attachment" when empty), then two spaces and the size in whole MB from
// 1,048,576 bytes on, in whole KB from 1024 bytes on, nothing for smaller files.
std::string attachment_label(const Attachment& attachment);
