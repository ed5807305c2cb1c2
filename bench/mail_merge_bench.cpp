// Merging a mail check of 20,000 listed letters into 20,000 stored ones (every stored letter named
// again, with the marks the user set while the check ran to be carried over, and the snapshot of
// the marks at the check's start), next to a plain hash join of the same records by folder and UID
// that copies the same local fields, measured in the same run. Both start from fresh copies of the
// two lists on every call.
#include "bench/bench_timing.h"
#include "ui/mail_check_merge.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

volatile size_t sink;

std::vector<Letter> make_letters(int n) {
    std::vector<Letter> list;
    list.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        Letter l = init_letter();
        l.uid = std::to_string(100000 + i);
        l.message_id = "<" + l.uid + "@bench.example>";
        l.folder = "INBOX";
        l.from = "\"Sender " + std::to_string(i % 300) + "\" <s" + std::to_string(i % 300) + "@example.com>";
        l.subject = "Subject of letter " + std::to_string(i);
        l.date = "Tue, 3 Jun 2025 10:00:00 +0000";
        l.body = i % 5 == 0 ? std::string(2000, 'b') : std::string();
        list.push_back(std::move(l));
    }
    return list;
}

}  // namespace

int main() {
    std::vector<Letter> stored = make_letters(20000);
    const MarkSnapshot start = take_mark_snapshot(stored);
    const std::vector<Letter> checked = stored;
    for (size_t i = 0; i < stored.size(); i += 7) stored[i].flagged = true;   // changed meanwhile
    for (size_t i = 0; i < stored.size(); i += 11) stored[i].unread = false;

    const double merge = seconds_per_call([&] {
        std::vector<Letter> target = stored;
        merge_checked_letters(target, checked, &start, {});
        sink = target.size();
    }, 2.0, 5);

    const double plain = seconds_per_call([&] {
        std::vector<Letter> target = stored;
        std::vector<Letter> fresh = checked;
        std::unordered_map<std::string, size_t> by_key;
        by_key.reserve(target.size());
        for (size_t i = 0; i < target.size(); ++i) by_key.emplace(target[i].folder + '\t' + target[i].uid, i);
        for (Letter& l : fresh) {
            auto it = by_key.find(l.folder + '\t' + l.uid);
            if (it == by_key.end()) continue;
            const Letter& old = target[it->second];
            l.flagged = old.flagged;
            l.unread = old.unread;
            l.trashed = old.trashed;
            l.shelf = old.shelf;
            if (old.body.size() > l.body.size()) l.body = old.body;
        }
        target = std::move(fresh);
        sink = target.size();
    }, 2.0, 5);

    std::printf("%-34s %10.2f ms   baseline %10.2f ms   ratio %.2f\n", "merge of a 20000-letter check",
                merge * 1e3, plain * 1e3, merge / plain);
    return 0;
}
