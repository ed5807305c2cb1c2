/*
 * Lists a letter's attachments and saves a chosen one to disk. Listing reads the BODYSTRUCTURE,
 * collects the parts and drops pictures the HTML page shows itself. Downloading fetches one
 * section, cuts its bytes out of the IMAP literal, undoes the transfer encoding and writes a
 * ".part" file that then replaces the final name. Names from the letter pass through
 * safe_attachment_name before they reach a path. Each operation opens its own session and shares
 * no state with the others.
 */
#include "mail/attachment_fetch.h"

#include "core/text_helpers.h"
#include "mail/body_fetch.h"
#include "mail/header_decode.h"
#include "mail/imap_folder_ops.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool is_base64_byte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// Takes the name up to its first dot, so "con.txt" is tested as "con". COM and LPT count only with
// exactly one digit after them.
bool is_reserved_device(std::string base) {
    // Windows reserves these names whatever the extension, and ignores trailing blanks before it
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = lower_copy(base);
    static const char* fixed[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* name : fixed)
        if (base == name) return true;
    return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '0' &&
           base[3] <= '9';
}

}  // namespace

bool literal_content(const std::string& reply, std::string& content) {
    content.clear();
    size_t open = reply.find('{');
    if (open == std::string::npos) {
        content = reply;
        return true;
    }
    size_t close = reply.find('}', open);
    if (close == std::string::npos) return false;
    unsigned long long n = 0;
    for (size_t i = open + 1; i < close; ++i) {
        if (reply[i] < '0' || reply[i] > '9') return false;
        n = n * 10 + static_cast<unsigned>(reply[i] - '0');
        // Checked at each digit, so a huge stated length is refused before n can overflow, and a
        // literal longer than the reply can never pass.
        if (n > reply.size()) return false;
    }
    size_t start = close + 1;
    if (start < reply.size() && reply[start] == '\r') ++start;
    if (start < reply.size() && reply[start] == '\n') ++start;
    // start never exceeds the reply's size, so the subtraction cannot wrap.
    if (reply.size() - start < n) return false;
    content = reply.substr(start, static_cast<size_t>(n));
    return true;
}

bool looks_like_binary_file(const std::string& data) {
    return data.starts_with("%PDF-") || data.starts_with("PK") ||
           (data.size() >= 4 && data.starts_with("\x89P")) || (data.size() >= 3 && data.starts_with("\xFF\xD8")) ||
           data.starts_with("GIF8");
}

// Skips lines until one starts with "begin ", then decodes line by line until "end", an empty line
// or a line with count 0. Without a "begin " line the result is empty.
std::string uudecode(const std::string& data) {
    std::string out;
    size_t pos = 0;
    bool started = false;
    while (pos < data.size()) {
        size_t lf = data.find('\n', pos);
        size_t end = lf == std::string::npos ? data.size() : lf;
        std::string line = data.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!started) {
            started = line.compare(0, 6, "begin ") == 0;
            continue;
        }
        if (line == "end" || line.empty()) break;
        // The first character gives the line's byte count: '#' is 35, less 32 makes 3. A space or
        // a backquote gives 0, which ends the data.
        size_t n = static_cast<size_t>((line[0] - ' ') & 0x3F);
        if (n == 0) break;
        // Characters missing from a line cut short, for instance by stripped trailing blanks, read
        // as zero bits.
        auto value = [&](size_t i) { return i < line.size() ? static_cast<unsigned>((line[i] - ' ') & 0x3F) : 0u; };
        std::string bytes;
        // Four characters make three bytes, so a count of 4 decodes 6 bytes and the resize below
        // drops the last 2.
        for (size_t i = 1; bytes.size() < n; i += 4) {
            unsigned v = value(i) << 18 | value(i + 1) << 12 | value(i + 2) << 6 | value(i + 3);
            bytes += static_cast<char>(v >> 16);
            bytes += static_cast<char>(v >> 8);
            bytes += static_cast<char>(v);
        }
        bytes.resize(n);
        out += bytes;
    }
    return out;
}

std::string decode_attachment_data(const std::string& data, const std::string& encoding) {
    // Data that already begins like a file was not encoded after all, whatever the part declares;
    // decoding would ruin it.
    bool signature = looks_like_binary_file(data);
    if (encoding == "quoted-printable") return signature ? data : decode_quoted_printable(data);
    if (encoding == "x-uuencode" || encoding == "uuencode" || encoding == "x-uue") return uudecode(data);
    if (encoding == "7bit" || encoding == "8bit" || encoding == "binary") return data;
    // Counts Base64 characters against others, blanks aside. With 100 of the first, 4 others still
    // pass (80 < 100) but 5 do not.
    size_t b = 0, o = 0;
    for (unsigned char c : data) {
        if (is_base64_byte(c)) ++b;
        else if (c != '\t' && c != '\n' && c != '\r' && c != ' ') ++o;
    }
    // only an encoding the part does not name is guessed
    bool base64 = encoding == "base64" || (b > 64 && o * 20 < b);
    if (signature || !base64) return data;
    std::string compact;
    compact.reserve(data.size());
    for (char c : data)
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') compact += c;
    return base64_decode(compact);
}

// Works on bytes, so UTF-8 sequences pass unchanged. The order matters: cleaning and trimming come
// first, because they can turn a name into a reserved one, then the device guard, then the length
// cut.
std::string safe_attachment_name(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 32 || c == 127) continue;
        out += std::strchr("\\/:*?\"<>|", c) ? '_' : static_cast<char>(c);
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    if (out.empty()) return "attachment";
    // the guard goes first, so the cut below keeps the whole name within the limit
    if (is_reserved_device(out.substr(0, out.find('.')))) out = "_" + out;
    const size_t limit = 150;
    if (out.size() > limit) {
        size_t dot = out.rfind('.');
        // An extension counts only up to 20 bytes with its dot. A 200-byte name ending in ".pdf"
        // keeps its first 146 bytes plus those 4.
        std::string ext = dot != std::string::npos && out.size() - dot <= 20 ? out.substr(dot) : std::string();
        size_t keep = limit - ext.size();
        // cut on a character boundary: never leave half of a UTF-8 sequence
        while (keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;
        out = out.substr(0, keep) + ext;
        while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    }
    if (out.empty()) return "attachment";
    return out;
}

std::string attachment_path(const std::string& folder, const std::string& uid, const std::string& name) {
#ifdef _WIN32
    const char* separator = "\\";
#else
    const char* separator = "/";
#endif
    // UIDs count per folder: a letter outside INBOX gets its folder's mark, so the same UID and
    // name in two folders never share a file (FNV-1a of the folder name)
    std::string mark;
    // INBOX names carry no mark. The hash relies on unsigned 32-bit wraparound, and changing it
    // would give the same attachment a new path.
    if (!folder.empty() && folder != "INBOX") {
        uint32_t h = 2166136261u;
        for (unsigned char c : folder) h = (h ^ c) * 16777619u;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x-", static_cast<unsigned>(h));
        mark = hex;
    }
    return attachment_folder() + separator + uid + "-" + mark + safe_attachment_name(name);
}

namespace {

// Drops the pictures that the letter's HTML shows by "cid:": they are part of the page, not files.
// Only asked when a listed picture has a Content-ID; the HTML is fetched on the same session.
std::string drop_pictures_of_the_page(ImapSession& session, const std::string& uid, const std::string& structure,
                                      size_t open, std::vector<Attachment>& list) {
    std::vector<std::pair<std::string, std::string>> ids;  // section, Content-ID
    collect_page_picture_ids(structure, open, ids);
    if (ids.empty()) return {};
    std::vector<TextPart> parts;
    collect_text_parts(structure, open, "", parts);
    const TextPart* html = choose_shown_text(parts).html;
    if (!html) return {};
    std::string reply;
    std::string err = imap_command(session, "UID FETCH " + uid + " (" + body_fetch_item(*html) + ")", reply);
    // A failed fetch matters only when it ends the session; otherwise the list stays whole,
    // pictures included.
    if (!err.empty()) return imap_outcome_ends_session(session.last_outcome) ? err : std::string();
    // Page and Content-ID are both lowered, so the match ignores case.
    std::string page = lower_copy(decode_text_part(fetch_item_body(reply), *html));
    auto shown = [&](const Attachment& a) {
        for (const auto& [section, id] : ids)
            if (section == a.section && page.find("cid:" + lower_copy(id)) != std::string::npos) return true;
        return false;
    };
    list.erase(std::remove_if(list.begin(), list.end(), shown), list.end());
    return {};
}

}  // namespace

std::string imap_list_attachments(const MailSettings& settings, const std::string& folder, const std::string& uid,
                                  std::vector<Attachment>& list, ImapOutcome* outcome) {
    if (outcome) *outcome = ImapOutcome::ok;
    list.clear();
    std::string err;
    // Built before connecting, so a refused uid costs no session.
    std::string command = letter_command({LetterAction::fetch_structure, uid, {}}, err);
    if (err.size()) return err;
    ImapSession session;
    // Declared after the session, so it is destroyed before it on each return below.
    SessionOutcome report(session, outcome);
    err = imap_open(settings, session);
    if (err.size()) return err;
    std::string reply;
    err = select_folder(session, folder, 0, reply);
    if (err.empty()) err = imap_command(session, command, reply);
    if (err.size()) return err;
    size_t pos = 0;
    if (reply.size() >= 13 && reply.find("BODYSTRUCTURE") != std::string::npos) {
        pos = reply.find('(', reply.find("BODYSTRUCTURE"));
        if (pos == std::string::npos) return {};
    }
    // Keeps the start of the structure, so the picture pass reads from the same bracket as the
    // attachment pass.
    size_t open = pos;
    collect_attachments(reply, pos, "", list);
    err = drop_pictures_of_the_page(session, uid, reply, open, list);
    if (err.size()) {
        // An error never comes with a half-checked list.
        list.clear();
        return err;
    }
    // Cut last, so page pictures do not use up any of the 12 places.
    if (list.size() > 12) list.resize(12);
    return {};
}

std::string download_attachment(const MailSettings& settings, const std::string& folder, const std::string& uid,
                                const Attachment& attachment, std::string& path, ImapOutcome* outcome) {
    if (outcome) *outcome = ImapOutcome::ok;
    path.clear();
    std::string refused;
    // Called only for its refusal; the command it returns is dropped. A bad uid or section thus
    // stops here, before the uid becomes part of a path.
    letter_command({LetterAction::fetch_section, uid, attachment.section}, refused);
    if (!refused.empty()) return refused;
    // The stated size spares a needless download; the decoded size is checked again below, since
    // the statement may be wrong.
    if (attachment.size > max_attachment_bytes) return "That file is too large to open from here.";
    std::string reply;
    std::string err = imap_run_in_folder(settings, folder, {LetterAction::fetch_section, uid, attachment.section}, reply, 0,
                                         outcome);
    if (err.size()) return err;
    std::string data;
    if (!literal_content(reply, data) || data.empty()) return "The mailbox sent a short file.";
    data = decode_attachment_data(data, attachment.encoding);
    if (static_cast<long long>(data.size()) > max_attachment_bytes) return "That file is too large to open from here.";
    path = attachment_path(folder, uid, attachment.name);
    // Written beside its name first: a save cut short leaves the older copy, never half a file.
    const std::string part = path + ".part";
    std::FILE* f = open_attachment_file(part);
    if (!f) return "Could not save the file.";
    size_t written = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), f);
    // Buffered bytes may fail to reach the disk only at flush or close, so both results count.
    // fclose runs even after a failed flush, so the handle is not leaked.
    bool flushed = std::fflush(f) == 0;
    bool closed = std::fclose(f) == 0;
    if (written != data.size() || !flushed || !closed) {
        remove_attachment_file(part);
        return "Could not save the file.";
    }
    if (!replace_attachment_file(part, path)) return "Could not save the file.";
    return {};
}
