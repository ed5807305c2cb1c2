/*
 * Turns the text of the mailbox form into settings, or into the sentence that refuses them.
 * read_mailbox_fields trims the hosts and passes both ports through port_from_field;
 * reusable_password is a separate step for a form whose password was left empty. The functions
 * change no shared state, so callers do the locking, storing and wiping.
 */
#include "dialogs/mailbox_form.h"

#include "core/text_helpers.h"
#include "dialogs/folder_names.h"
#include "mail/imap_search.h"

#include <cstdint>

bool is_gmail_address(const std::string& address) {
    std::string a = trim_spaces_and_tabs(lower_copy(address));
    size_t at = a.rfind('@');
    if (a.empty() || at == std::string::npos) return false;
    return a.compare(at + 1, std::string::npos, gmail_domain) == 0;
}

MailboxPresets gmail_presets() { return {gmail_imap_host, "993", gmail_smtp_host, "465", true}; }

std::optional<int> port_from_field(const std::string& text, int fallback) {
    if (text.empty()) return fallback;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return fallback;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Tested after each digit, so `v` cannot overflow however long the text is. "70000" is
        // refused at its fifth digit, and so is "70000x", before the letter is seen; "99x" and "0"
        // give the fallback.
        if (v > 65535) return std::nullopt;
    }
    if (v < 1) return fallback;
    return static_cast<int>(v);
}

namespace {

bool has_blank(const std::string& s) { return s.find_first_of(" \t") != std::string::npos; }

}  // namespace

std::string read_mailbox_fields(const MailboxFields& f, MailSettings& out) {
    // Filled apart from `out`, which is written only once all tests have passed; a refusal leaves
    // the caller's settings untouched.
    MailSettings s;
    s.user = f.user;
    s.pass = f.pass;
    s.tls = f.tls;
    s.imap_host = trim_spaces_and_tabs(f.imap_host);
    s.smtp_host = trim_spaces_and_tabs(f.smtp_host);
    if (has_blank(s.imap_host)) return "The incoming host cannot contain spaces.";
    if (has_blank(s.smtp_host)) return "The outgoing host cannot contain spaces.";
    std::optional<int> in = port_from_field(f.imap_port, 993);
    if (!in) return "The incoming port must be from 1 to 65535.";
    std::optional<int> outp = port_from_field(f.smtp_port, 465);
    if (!outp) return "The outgoing port must be from 1 to 65535.";
    s.imap_port = *in;
    s.smtp_port = *outp;
    out = std::move(s);
    return "";
}

namespace {

bool same_text(const std::string& a, const std::string& b) {
    return lower_copy(trim_spaces_and_tabs(a)) == lower_copy(trim_spaces_and_tabs(b));
}

}  // namespace

PasswordChoice reusable_password(const std::string& typed_user, const std::string& imap, const std::string& smtp,
                                 const SavedLogin& current, const std::vector<SavedLogin>& saved) {
    PasswordChoice choice;
    // Answers true when the search is over. A login of the same user with other hosts only sets
    // ask_again and lets the search go on, and a later full match clears it again. Entries without
    // a password count for nothing.
    auto consider = [&](const SavedLogin& s) {
        if (!same_text(s.user, typed_user) || s.pass.empty()) return false;
        if (same_text(s.imap_host, imap) && same_text(s.smtp_host, smtp)) {
            choice.pass = s.pass;
            choice.ask_again = false;
            return true;
        }
        choice.ask_again = true;
        return false;
    };
    if (consider(current)) return choice;
    // Walks from the last entry to the first: three entries are tried as 2, 1, 0. The test comes
    // before the decrement, so an empty list is not entered and the unsigned index is never used
    // after wrapping.
    for (size_t k = saved.size(); k-- > 0;)
        if (consider(saved[k])) return choice;
    return choice;
}
