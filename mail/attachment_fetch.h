// Attachments of an e-mail letter: listing them from the letter's BODYSTRUCTURE and saving one under
// "\pennart\files" in the data root for the shell to open. Worker threads, each with its own
// MailSettings copy and IMAP session; no shared state, no lock. Nothing is fetched unasked.
#pragma once

#include "mail/bodystructure.h"
#include "mail/imap_session.h"
#include "mail/mail_settings.h"

#include <cstdio>
#include <string>
#include <vector>

// Largest attachment opened from here, stated or decoded (20 MiB).
constexpr long long max_attachment_bytes = 20971520;

// The content of the first literal "{n}" CRLF of a reply; the whole reply when it has no "{"; false
// when the literal is cut short or unreadable.
bool literal_content(const std::string& reply, std::string& content);

// True when the data begins like a PDF, ZIP, PNG, JPEG or GIF file.
bool looks_like_binary_file(const std::string& data);

// The fetched part as the file's bytes, by its declared transfer encoding (lower case): base64,
// quoted-printable and x-uuencode are undone, 7bit, 8bit and binary kept; only a part that names
// no known encoding is read as Base64 when it looks like it. Data with a known file signature is
// kept as it came unless it is uuencoded.
std::string decode_attachment_data(const std::string& data, const std::string& encoding);

// The bytes of a uuencoded body ("begin mode name" ... "end"); what decodes before a bad line.
std::string uudecode(const std::string& data);

// A name that is safe as a Windows file name inside the attachments folder: \ / : * ? " < > | become
// '_', control bytes are dropped, trailing dots and blanks removed, a reserved device name (CON,
// NUL, COM1 ...) gets a leading '_', at most 150 bytes (extension kept); "attachment" when nothing
// is left.
std::string safe_attachment_name(const std::string& name);

// The attachments folder (data root + "\pennart\files", UTF-8), created when missing.
std::string attachment_folder();

// Opens a UTF-8 path for binary writing, replacing the file (the wide call on Windows); null on failure.
std::FILE* open_attachment_file(const std::string& utf8_path);
// Puts the finished file `from` (a UTF-8 path) in place of `to`, replacing an older copy in one step,
// so a save cut short never leaves a half file under the attachment's own name. False when it failed;
// `from` is then removed.
bool replace_attachment_file(const std::string& from, const std::string& to);
// Removes a file by its UTF-8 path; nothing when there is none.
void remove_attachment_file(const std::string& path);

// Where an attachment of letter `uid` in `folder` is saved: the attachments folder + uid + "-" + the
// safe form of `name` for INBOX (or an empty folder), with 8 hex digits of the folder name and "-"
// before the name for any other folder; the attachments folder is created. The result always lies
// directly inside that folder.
std::string attachment_path(const std::string& folder, const std::string& uid, const std::string& name);


// The attachments of letter `uid` (digits only) from its BODYSTRUCTURE, the first 12 in order; a
// picture with a Content-ID that the letter's HTML shows by "cid:" is left out (the HTML is then
// fetched too). "" with the list filled (possibly empty); "That letter has no id."; or the
// session's sentences.
std::string imap_list_attachments(const MailSettings& settings, const std::string& folder, const std::string& uid,
                                  std::vector<Attachment>& list, ImapOutcome* outcome = nullptr);

// Both hand the connection's outcome to `outcome` when given (see SessionOutcome).
// Fetches one attachment's part, undoes its transfer encoding and saves it at attachment_path,
// replacing an earlier copy; `path` gets the path (UTF-8; open it with the wide calls). "" when written; "That file has no id.", "That
// file is too large to open from here." (over 20 MiB stated or decoded), "The mailbox sent a short
// file.", "Could not save the file.", or the session's sentences.
std::string download_attachment(const MailSettings& settings, const std::string& folder, const std::string& uid,
                                const Attachment& attachment, std::string& path, ImapOutcome* outcome = nullptr);
