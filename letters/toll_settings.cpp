/*
 * Applies the values of the closing settings window to the state globals and lets letters go that
 * no toll holds any more. apply_toll_values parses the minimum with toll_minimum_from_text, stores
 * the switches, then either marks where the mail wall begins or calls release_held. The two walls
 * are judged separately, and a minimum of 0 turns off both.
 */
#include "letters/toll_settings.h"

#include "core/app_state.h"

#include <vector>

namespace {

constexpr int64_t kMostSats = 100000000;

bool release_held(std::vector<Letter>& letters, bool skip_skrit_folder) {
    bool any = false;
    for (Letter& l : letters) {
        if (!l.held || l.pinned || l.sent_copy || l.outgoing) continue;
        if (skip_skrit_folder && l.folder == "skrit") continue;
        l.held = false;
        any = true;
    }
    return any;
}

}  // namespace

int64_t toll_minimum_from_text(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kMostSats) value = kMostSats + 1;  // stays above the cap without overflowing
    }
    if (negative) return 0;
    return value > kMostSats ? kMostSats : value;
}

bool apply_toll_values(const TollSettingsInput& input) {
    // Read before the globals are overwritten, since only the change from off to on may move the
    // wall.
    const bool mail_toll_was_on = mail_wall && min_sats > 0;
    min_sats = toll_minimum_from_text(input.min_text);
    auto_reply = input.auto_reply;
    mail_wall = input.mail_wall;
    skrit_wall = input.skrit_wall;
    bool released = false;
    if (mail_wall && min_sats > 0) {
        if (!mail_toll_was_on) {
            wall_set = seen_uid != 0;
            wall_uid = wall_set ? seen_uid : 0;
        }
    } else {
        released = release_held(live_letters, true);
    }
    // The call stands left of ||, so the Skrit letters are released even when `released` is
    // already true.
    if (!skrit_wall || min_sats == 0) released = release_held(skrit_letters, false) || released;
    reply = input.reply;
    return released;
}
