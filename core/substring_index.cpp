/*
 * Builds a suffix automaton one byte at a time: state 0 is the empty text, and a path of arcs from
 * it spells a piece of the text. append feeds extend, which adds a state per byte and at times a
 * split one; contains walks the arcs with step. States and arcs refer to each other by index, so
 * the vectors may move as they grow.
 */
#include "core/substring_index.h"

SubstringIndex::SubstringIndex() { states_.push_back({0, kNone, kNone}); }

uint32_t SubstringIndex::step(uint32_t state, unsigned char byte) const {
    for (uint32_t a = states_[state].first_arc; a != kNone; a = arcs_[a].next_arc)
        if (arcs_[a].byte == byte) return arcs_[a].target;
    return kNone;
}

void SubstringIndex::set_step(uint32_t state, unsigned char byte, uint32_t target) {
    for (uint32_t a = states_[state].first_arc; a != kNone; a = arcs_[a].next_arc)
        if (arcs_[a].byte == byte) {
            arcs_[a].target = target;
            return;
        }
    arcs_.push_back({target, states_[state].first_arc, byte});
    states_[state].first_arc = static_cast<uint32_t>(arcs_.size() - 1);
}

void SubstringIndex::extend(unsigned char byte) {
    const uint32_t grown = static_cast<uint32_t>(states_.size());
    states_.push_back({states_[last_].length + 1, 0, kNone});
    uint32_t p = last_;
    // Walks the suffixes of the old text from longest to shortest, until one already continues
    // with this byte.
    for (; p != kNone && step(p, byte) == kNone; p = states_[p].link) set_step(p, byte, grown);
    last_ = grown;
    if (p == kNone) return;
    const uint32_t q = step(p, byte);
    if (states_[p].length + 1 == states_[q].length) {
        states_[grown].link = q;
        return;
    }
    // q also stands for longer texts than p's extension: split off a state for the shorter ones
    const uint32_t split = static_cast<uint32_t>(states_.size());
    // In "abb", the second b finds state 2 standing for both "ab" and "b"; "b" now ends in two
    // places, so it gets state 4 of length 1.
    states_.push_back({states_[p].length + 1, states_[q].link, kNone});
    for (uint32_t a = states_[q].first_arc; a != kNone; a = arcs_[a].next_arc) {
        arcs_.push_back({arcs_[a].target, states_[split].first_arc, arcs_[a].byte});
        states_[split].first_arc = static_cast<uint32_t>(arcs_.size() - 1);
    }
    for (; p != kNone && step(p, byte) == q; p = states_[p].link) set_step(p, byte, split);
    states_[q].link = states_[grown].link = split;
}

void SubstringIndex::append(std::string_view more) {
    for (char c : more) extend(static_cast<unsigned char>(c));
}

bool SubstringIndex::contains(std::string_view piece) const {
    uint32_t state = 0;
    for (char c : piece)
        if ((state = step(state, static_cast<unsigned char>(c))) == kNone) return false;
    return true;
}
