/*
 * Applies the address book rules to a contact list handed in by the caller. One Contact can carry
 * both an email and a paymail, and the skrit_tab flag picks which of them a call lists, matches,
 * sets or clears. Rows are indexes into the list, so they must be rebuilt after a contact is added
 * or erased.
 */
#include "dialogs/contact_book.h"

#include "core/text_helpers.h"
#include "mail/mail_settings.h"
#include "wallet/tw_vorn_session.h"

std::vector<size_t> contact_rows_for(const std::vector<Contact>& contacts, bool skrit_tab) {
    std::vector<size_t> rows;
    for (size_t i = 0; i < contacts.size(); ++i)
        if (!(skrit_tab ? contacts[i].paymail : contacts[i].email).empty()) rows.push_back(i);
    return rows;
}

bool save_contact(std::vector<Contact>& contacts, const std::string& typed_name, const std::string& typed_address,
                  bool skrit_tab, std::string& status) {
    std::string name = trim_blanks(typed_name), address = trim_blanks(typed_address);
    if (address.empty()) {
        status = skrit_tab ? "A paymail is needed." : "An email is needed.";
        return false;
    }
    if (address.find('@') == std::string::npos) {
        status = skrit_tab ? "That is not a paymail." : "That is not an email.";
        return false;
    }
    std::string key = bare_address(address);
    Contact* found = nullptr;
    for (Contact& c : contacts) {
        std::string have = bare_address(skrit_tab ? c.paymail : c.email);
        // The empty test keeps a contact without an address on this tab from matching a key that
        // came out empty.
        if (!have.empty() && have == key) {
            found = &c;
            break;
        }
    }
    if (found) {
        // The address of the other tab is left as it was; the name is shared by both, so it
        // changes there too.
        found->name = name;
        (skrit_tab ? found->paymail : found->email) = address;
    } else {
        Contact c;
        c.name = name;
        (skrit_tab ? c.paymail : c.email) = address;
        contacts.push_back(c);
    }
    status = skrit_tab ? "Skrit contact saved." : "Email contact saved.";
    return true;
}

bool remove_contact_address(std::vector<Contact>& contacts, size_t index, bool skrit_tab) {
    if (index >= contacts.size()) return false;
    Contact& c = contacts[index];
    (skrit_tab ? c.paymail : c.email).clear();
    // Erasing moves later contacts down by one, so indexes held from before no longer fit.
    if (c.email.empty() && c.paymail.empty()) contacts.erase(contacts.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

LetterContact contact_from_letter(const Letter& letter) {
    // A letter the user sent names the user in From; the contact is whom it went to.
    const std::string& header = letter.outgoing || letter.sent_copy ? letter.to : letter.from;
    // Without a "<" find gives npos and the whole header becomes the name. Trailing blanks and
    // quotes go first, then leading ones: "Ann Lee" in quotes plus a space becomes Ann Lee.
    std::string name = header.substr(0, header.find('<'));
    size_t end = name.find_last_not_of(" \t\"");
    name = end == std::string::npos ? std::string() : name.substr(0, end + 1);
    size_t start = name.find_first_not_of(" \"");
    name = start == std::string::npos ? std::string() : name.substr(start);
    return {name, bare_address(header)};
}

std::string append_recipient(const std::string& field, const std::string& address) {
    if (field.empty()) return address;
    char last = field.back();
    if (last == ' ') return field + address;
    if (last == ',' || last == ';') return field + " " + address;
    return field + ", " + address;
}
