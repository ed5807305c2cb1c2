// The address book rules of the contacts window and the people picker: the rows of a tab, adding or
// updating a contact, removing a tab's address, the name and address a letter gives, and how a
// picked address joins a To or CC field. Pure over the list; the caller holds state_mutex around
// changes and saves.
#pragma once

#include "core/letter.h"
#include "core/records.h"

#include <string>
#include <vector>

// Indexes of the contacts with a paymail (Skrits tab) or an e-mail address (Emails tab), in order.
std::vector<size_t> contact_rows_for(const std::vector<Contact>& contacts, bool skrit_tab);

// Add (contacts_id::add): the trimmed name and address. Refuses an empty address or one without "@" (the
// sentence in `status`, false). Otherwise updates the first contact whose tab address, bare and
// lower-cased, equals the typed one's (its name and tab address as typed), else appends a contact;
// `status` is then "Email contact saved." or "Skrit contact saved.".
bool save_contact(std::vector<Contact>& contacts, const std::string& name, const std::string& address, bool skrit_tab,
                  std::string& status);
// Remove (contacts_id::remove): empties the tab's address; a contact left with neither address goes. False for an
// index out of range.
bool remove_contact_address(std::vector<Contact>& contacts, size_t index, bool skrit_tab);

// From letter (contacts_id::from_letter): the other party of the letter (the recipient of an outgoing letter or sent
// copy, else the sender) as a name and a bare address.
struct LetterContact {
    std::string name, address;
};
LetterContact contact_from_letter(const Letter& letter);

// The field with the address appended: nothing between after a space, one space after "," or ";",
// ", " after anything else; the address alone in an empty field.
std::string append_recipient(const std::string& field, const std::string& address);
