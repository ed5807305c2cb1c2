// Rebuilding the view of 20,000 letters (box filter and sort) next to a plain std::stable_sort of the
// same indexes with the same comparator, in the same run.
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "bench_timing.h"
#include "ui/letter_views.h"

namespace {

// One list of made-up letters is fed to view_rows and to a bare stable sort that uses
// letter_order, and the two times per call are divided. The letters are computed from their index,
// so every run sorts the same data.
volatile size_t sink = 0;

std::vector<Letter> make_letters(int n) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<Letter> list;
    list.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Letter l = init_letter();
        // The step of 7 modulo 20011 scatters the UIDs without repeating one below 20,011 letters:
        // index 2859 gives 20013 % 20011 = 2, hence 100002.
        l.uid = std::to_string(100000 + i * 7 % 20011);
        l.message_id = "<" + l.uid + "@bench>";
        l.from = "\"Sender " + std::to_string(i % 300) + "\" <s" + std::to_string(i % 300) + "@example.com>";
        char date[64];
        // Days stop at 28 so they exist in every month, and the zone varies too: index 13 gives 14
        // Feb 2018 13:13:49 +0400.
        std::snprintf(date, sizeof date, "Tue, %d %s %d %02d:%02d:%02d +0%d00", 1 + i % 28, months[i % 12],
                      2015 + i % 10, i % 24, i % 60, (i * 13) % 60, i % 9);
        l.date = date;
        l.subject = "Subject " + std::to_string(i);
        l.held = i % 17 == 0;
        l.trashed = i % 23 == 0;
        list.push_back(std::move(l));
    }
    return list;
}

}  // namespace

int main() {
    const std::vector<Letter> letters = make_letters(20000);
    ViewContext ctx;
    const double rebuild = seconds_per_call([&] { sink = view_rows(letters, ctx, 0).size(); }, 2.0, 5);
    std::vector<uint64_t> all(letters.size());
    std::iota(all.begin(), all.end(), 0);
    const double plain = seconds_per_call([&] {
        // A fresh copy per call makes each sort start from index order, not from the previous
        // result; the copying is part of the baseline time.
        std::vector<uint64_t> rows = all;
        std::stable_sort(rows.begin(), rows.end(),
                         [&](uint64_t a, uint64_t b) { return letter_order(letters, a, b, 0); });
        sink = rows.size();
    }, 2.0, 5);
    std::printf("%-34s %10.2f ms   baseline %10.2f ms   ratio %.2f\n", "view of 20000 letters", rebuild * 1e3,
                plain * 1e3, rebuild / plain);
    return 0;
}
