/*
 * Judges width and height separately when opening: at 96 DPI a stored 300 x 500 opens as 420 x
 * 500.
 */
#include "dialogs/people_picker_size.h"

PeopleSize people_open_size(int pick_w, int pick_h, const Scale& s) {
    return {pick_w < s(320) ? s(420) : pick_w, pick_h < s(280) ? s(480) : pick_h};
}

bool people_size_worth_storing(int w, int h, int pick_w, int pick_h, const Scale& s) {
    return w >= s(280) && h >= s(240) && (w != pick_w || h != pick_h);
}
