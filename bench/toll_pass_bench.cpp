// The e-mail toll pass over 20,000 letters, 2,000 of them held and invoiced, against a toll-address
// history of 5,000 payments answered by instant local readers, next to a plain pass that matches the
// same amounts to the same letters with a hash map, in the same run.
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_timing.h"
#include "letters/email_toll_pass.h"

namespace {

// Results stored in a volatile must really be written, so the compiler cannot drop the work being
// timed.
volatile size_t sink = 0;

const std::string kToll = "18p3G8gQ3oKy4U9EqnWs7UZswdqAMhE3r8";
constexpr int kLetters = 20000, kHeld = 2000, kPayments = 5000;
constexpr int64_t kMinimum = 1000;

// main fills both containers once, before any timing, and the readers below answer from them
// alone.
std::vector<std::string> history_ids;
std::unordered_map<std::string, int64_t> history_sats;

// Pads i + 1 to 64 hex digits, the length of a transaction id, so buf needs 65 bytes with the
// terminator. Each payment gets its own id, and none is all zeros.
std::string txid_of(int i) {
    char buf[65];
    std::snprintf(buf, sizeof buf, "%064x", i + 1);
    return buf;
}

bool local_history(const std::string&, std::vector<std::string>& txids) {
    txids = history_ids;
    return true;
}
// The return value says the read worked, while an unknown id is reported through `found` with 0
// sats.
bool local_read_tx(const std::string&, const std::string& txid, int64_t& sats, bool& found) {
    auto it = history_sats.find(txid);
    found = it != history_sats.end();
    sats = found ? it->second : 0;
    return true;
}
bool local_tx_exists(const std::string&) { return true; }

std::vector<Letter> make_letters() {
    std::vector<Letter> list;
    list.reserve(kLetters);
    for (int i = 0; i < kLetters; ++i) {
        Letter l = init_letter();
        l.uid = std::to_string(1000 + i);
        l.message_id = "<" + l.uid + "@bench>";
        l.from = "s" + std::to_string(i % 500) + "@far.test";
        l.folder = "INBOX";
        // 20000 / 2000 = 10, so each tenth letter is held. Letter 0 gets index 1 and asks 1001,
        // letter 10 asks 1002, and letter 19990 asks 3000. No two held letters ask the same
        // amount, which lets an amount alone identify its letter.
        if (i % (kLetters / kHeld) == 0) {
            l.held = true;
            l.replied = true;
            l.invoice = kToll;
            l.invoice_index = static_cast<uint32_t>(i / (kLetters / kHeld) + 1);
            l.ask = kMinimum + l.invoice_index;
        } else {
            l.trashed = i % 3 == 0;  // most plain letters stay out of the cap's count
            l.released = !l.trashed;
        }
        list.push_back(std::move(l));
    }
    return list;
}

}  // namespace

int main() {
    for (int i = 0; i < kPayments; ++i) {
        history_ids.push_back(txid_of(i));
        // Amounts run from 1001 to 5000, while the asks end at 3000. Payment 1 gives 1008, the ask
        // of letter 70. As 7 and 4000 share no factor, the first 4000 payments differ in amount,
        // and from payment 4000 on amounts repeat.
        history_sats[txid_of(i)] = kMinimum + 1 + (i * 7) % (kHeld * 2);  // about half pay a held letter
    }
    const std::vector<Letter> letters = make_letters();
    TollPassInputs in;
    in.minimum = kMinimum;
    in.user = "me@home.test";
    in.toll_address = kToll;
    TollPassReaders readers{local_history, local_read_tx, local_tx_exists, false};

    const double pass = seconds_per_call([&] {
        // The pass changes its list, so each call starts from a new copy and an empty record. The
        // baseline copies the letters too, so that cost is on both sides.
        std::vector<Letter> list = letters;
        MailCheckResult record;
        record.toll_primed = true;
        email_toll_pass(in, readers, list, record);
        sink = list.size() + record.toll_seen.size();
    }, 2.0, 3);

    const double plain = seconds_per_call([&] {
        std::vector<Letter> list = letters;
        std::vector<std::string> seen;
        std::unordered_map<int64_t, std::vector<size_t>> by_amount;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].held && list[i].invoice == kToll) by_amount[list[i].ask].push_back(i);
        for (const std::string& t : history_ids) {
            int64_t sats = 0;
            bool found = false;
            local_read_tx(kToll, t, sats, found);
            seen.push_back(t);
            auto it = by_amount.find(sats);
            // Skips an amount nobody asks or several letters ask. The erase below makes a repeat
            // miss as well: payments 0 and 4000 both carry 1001, and only the first settles letter
            // 0.
            if (it == by_amount.end() || it->second.size() != 1) continue;
            list[it->second.front()].paid = t;
            list[it->second.front()].held = false;
            by_amount.erase(it);
        }
        sink = list.size() + seen.size();
    }, 2.0, 3);

    std::printf("%-34s %10.2f ms   baseline %10.2f ms   ratio %.2f\n", "toll pass, 20000 letters", pass * 1e3,
                plain * 1e3, pass / plain);
    return 0;
}
