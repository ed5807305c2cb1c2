// Two readers whose input an outsider or a long-kept state controls: filling a paymail host's
// capability address template of 1 MiB of marks, and merging 32,768 calendar notes by date (on every
// state load and save), spread over many dates and all on one. Each is set beside a plain copy of the
// same bytes in the same run. Goal: time in step with the input, well under a second.
#include "bench_timing.h"
#include "core/records_json.h"
#include "paymail/bsvalias.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile size_t sink;

void merge_case(const char* name, const std::vector<CalendarNote>& notes) {
    double merge = seconds_per_call(
        [&] {
            std::vector<CalendarNote> copy_of = notes;
            merge_calendar_dates(copy_of);
            sink = copy_of.size() + copy_of[0].note.size();
        },
        1.0, 3);
    double plain = seconds_per_call([&] { sink = std::vector<CalendarNote>(notes).size(); }, 0.5, 3);
    std::printf("%-34s %10.2f ms   baseline %8.3f ms   ratio %.1f\n", name, merge * 1e3, plain * 1e3, merge / plain);
}

}  // namespace

int main() {
    std::string marks;
    while (marks.size() < (size_t{1} << 20)) marks += "{alias}{domain.tld}/";
    double fill = seconds_per_call([&] { sink = fill_capability_template(marks, "ann.lee", "pay.example.com").size(); },
                                   1.0, 3);
    double copy = seconds_per_call([&] { sink = std::string(marks).size(); }, 0.5, 3);
    std::printf("%-34s %10.2f ms   baseline %8.3f ms   ratio %.1f\n", "capability template, 1 MiB of marks",
                fill * 1e3, copy * 1e3, fill / copy);

    std::vector<CalendarNote> notes, one_date;
    for (int i = 0; i < 32768; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2000 + i / 372, 1 + i / 31 % 12, 1 + i % 31);
        notes.push_back({date, "note " + std::to_string(i)});
        one_date.push_back({"2026-05-01", "note " + std::to_string(i)});
    }
    merge_case("merge 32,768 calendar notes", notes);
    // every entry new to the one note they merge into, so each is looked for in all before it
    merge_case("merge 32,768 notes of one date", one_date);
    return 0;
}
