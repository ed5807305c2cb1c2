// The sender rules as the rules window edits them: the from check, adding or overwriting a rule of
// one kind by its bare address, and a rule's row text. Plain functions; the caller holds
// state_mutex for the lists.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"

// The from text trimmed of spaces and tabs; "" when it holds no "@".
std::string rule_from_text(const std::string& typed);
// Overwrites the first rule of the same kind whose from has the same bare address, else appends.
// Answers the index of the rule written.
size_t put_sender_rule(std::vector<SenderRule>& rules, const SenderRule& rule);
// "Email   " or "Skrit   ", the from, four spaces and "Trash", the folder's name or "Missing folder".
std::string rule_row_text(const SenderRule& rule, const std::vector<Shelf>& shelves);
