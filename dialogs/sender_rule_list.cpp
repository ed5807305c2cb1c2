/*
 * Reduces typed text to a usable rule address, writes rules into a list where kind and bare
 * address together act as the key, and renders a rule as one row.
 */
#include "dialogs/sender_rule_list.h"

#include "dialogs/folder_names.h"
#include "mail/mail_settings.h"

std::string rule_from_text(const std::string& typed) {
    std::string from = trim_spaces_and_tabs(typed);
    return from.find('@') == std::string::npos ? std::string() : from;
}

size_t put_sender_rule(std::vector<SenderRule>& rules, const SenderRule& rule) {
    std::string bare = bare_address(rule.from);
    for (size_t i = 0; i < rules.size(); ++i)
        if (rules[i].skrit == rule.skrit && bare_address(rules[i].from) == bare) {
            rules[i] = rule;
            return i;
        }
    rules.push_back(rule);
    return rules.size() - 1;
}

std::string rule_row_text(const SenderRule& rule, const std::vector<Shelf>& shelves) {
    std::string target = "Missing folder";
    if (rule.trash) {
        target = "Trash";
    } else {
        // A folder that matches by id but has an empty name is passed over, so the row still reads
        // "Missing folder".
        for (const Shelf& s : shelves)
            if (s.id == rule.shelf && !s.name.empty()) {
                target = s.name;
                break;
            }
    }
    return std::string(rule.skrit ? "Skrit   " : "Email   ") + rule.from + "    " + target;
}
