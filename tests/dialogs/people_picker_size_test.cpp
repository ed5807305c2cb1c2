#include "dialogs/people_picker_size.h"

#include <gtest/gtest.h>

namespace {

int at96(int px) { return px; }
int at144(int px) { return px * 3 / 2; }

TEST(PeoplePickerSize, OpensAtTheStoredSizeOrTheDefault) {
    struct Case {
        int pick_w, pick_h;
        bool big_dpi;
        PeopleSize expected;
    } cases[] = {
        {0, 0, false, {420, 480}},      // never stored
        {500, 600, false, {500, 600}},  // stored, used as it is
        {319, 600, false, {420, 600}},  // each side falls back on its own
        {500, 279, false, {500, 480}},
        {320, 280, false, {320, 280}},  // the least sizes themselves
        {400, 400, true, {630, 720}},   // stored values are not scaled, the thresholds are
        {480, 420, true, {480, 420}},
    };
    for (const Case& c : cases) {
        PeopleSize got = people_open_size(c.pick_w, c.pick_h, c.big_dpi ? Scale(at144) : Scale(at96));
        EXPECT_EQ(got.w, c.expected.w) << c.pick_w << "x" << c.pick_h;
        EXPECT_EQ(got.h, c.expected.h) << c.pick_w << "x" << c.pick_h;
    }
}

TEST(PeoplePickerSize, StoresOnlyAUsableChangedSize) {
    struct Case {
        int w, h, pick_w, pick_h;
        bool store;
    } cases[] = {
        {500, 600, 420, 480, true},
        {420, 480, 420, 480, false},  // unchanged: no save
        {420, 500, 420, 480, true},   // one side changed
        {279, 600, 0, 0, false},      // too narrow (a minimised or collapsed frame)
        {500, 239, 0, 0, false},
        {280, 240, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(people_size_worth_storing(c.w, c.h, c.pick_w, c.pick_h, at96), c.store) << c.w << "x" << c.h;
    EXPECT_FALSE(people_size_worth_storing(400, 300, 0, 0, at144));  // below 420 x 360 at 144 DPI
}

}  // namespace
