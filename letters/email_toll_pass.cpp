#include "letters/email_toll_pass.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "letters/explorer_readers.h"
#include "letters/held_reply.h"
#include "letters/payment_numbers.h"
#include "letters/toll_credits.h"
#include "mail/sender_auth.h"
#include "wallet/session_ops.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

struct Payment {
    std::string txid;
    int64_t sats = 0;
};

// A payment at the current toll address, its txid held in the pass's history list.
struct FoundPayment {
    const std::string* txid = nullptr;
    int64_t sats = 0;
};

bool is_mail(const Letter& l) { return !l.outgoing && !l.sent_copy; }

// The bypasses below only count for a sender the user's own server vouched for: a From line alone
// can name anyone.
bool whitelisted(const Letter& l, const TollPassInputs& in) {
    return !in.allow_list.empty() && address_in_list(l.from, in.allow_list) && sender_authenticated(l);
}

bool below_wall(const Letter& l, const MailCheckResult& record) {
    uint64_t n = letter_uid_number(l.uid);
    return record.wall_set && n != 0 && record.wall_uid >= n;
}

int64_t asked_amount(const Letter& l, int64_t minimum) {
    if (l.ask > 0) return l.ask;
    return minimum < 0 ? 0 : minimum;
}

AutoReplyContext reply_context(const TollPassInputs& in, MailCheckResult& record) {
    AutoReplyContext c;
    c.wall_set = record.wall_set;
    c.wall_just_set = record.wall_just_set;
    c.wall_uid = record.wall_uid;
    c.auto_on = in.toll_on;
    c.user = in.user;
    c.reply_text = in.reply_text;
    c.min_sats = in.minimum;
    c.pay_name = in.pay_as;
    c.settings = in.settings;
    c.reply_log = &record.reply_log;
    c.replies_sent = &record.replies_sent;
    return c;
}

// The payments to an older toll address, read once per pass: the letters invoiced there are released
// by a payment of their own amount, never by the address's balance.
struct OldAddressPayments {
    bool read = false;
    std::vector<Payment> payments;
};

}  // namespace

TollPassReaders default_toll_pass_readers() {
    return {woc_address_history, woc_read_tx, woc_tx_exists, true};
}

void email_toll_pass(const TollPassInputs& in, const TollPassReaders& readers, std::vector<Letter>& letters,
                     MailCheckResult& record) {
    const std::string& T = in.toll_address;
    const int64_t M = in.minimum;
    start_wall(&record, in.toll_on, M, kCheckLatest, in.new_seen_uid, in.old_seen_uid);
    AutoReplyContext context = reply_context(in, record);
    auto offer_reply = [&](Letter& l) {
        if (readers.send_replies) send_auto_held_reply(context, l);
    };

    // Every txid that already released a letter; it never releases a second one.
    std::unordered_set<std::string> credited(in.credited.begin(), in.credited.end());
    for (const Letter& l : letters)
        if (!l.paid.empty()) credited.insert(l.paid);

    // First pass. The letters that wait at the toll address are numbered afterwards, all under one
    // hold of state_mutex, in list order.
    std::vector<size_t> waiting_here;
    for (size_t i = 0; i < letters.size(); ++i) {
        Letter& l = letters[i];
        if (!is_mail(l)) continue;
        if (l.pinned) {
            l.held = true;
            l.released = false;
            continue;
        }
        if (l.released) {
            l.held = false;
            continue;
        }
        if (whitelisted(l, in)) {
            l.held = false;
            continue;
        }
        bool authentic = sender_authenticated(l);
        bool from_self = authentic && bare_address(l.from) == in.user;
        bool answer_to_us = false;
        if (authentic) {
            std::string thread = l.in_reply + " " + l.references;
            for (const std::string& id : record.sent_ids)
                if (!id.empty() && thread.find(id) != std::string::npos) {
                    answer_to_us = true;
                    break;
                }
        }
        if (M < 1 || from_self || answer_to_us) {
            l.held = false;
            continue;
        }
        if (below_wall(l, record)) {
            l.held = false;
            continue;
        }
        if (l.replied && !l.invoice.empty() && l.invoice != T) continue;
        if (!l.pay_tx.empty() && !T.empty() && l.pay_real == 0) {
            int64_t sats = 0;
            bool found = false;
            if (readers.read_tx(T, l.pay_tx, sats, found) && found) l.pay_real = sats < 1 ? -1 : sats;
        }
        if (T.empty()) {
            // Without the toll address no payment can be told apart: the letter waits.
            l.held = l.paid.empty();
            continue;
        }
        l.invoice = T;
        waiting_here.push_back(i);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        for (size_t i : waiting_here) assign_payment_number(letters[i], M, next_invoice);
    }
    for (size_t i : waiting_here) {
        Letter& l = letters[i];
        // The letter's own note counts only for its own amount, and only once.
        bool note_pays = l.pay_real > 0 && l.pay_real == asked_amount(l, M) &&
                         (l.paid == l.pay_tx || !credited.count(l.pay_tx));
        if (note_pays) {
            l.paid = l.pay_tx;
            credited.insert(l.pay_tx);
            l.held = false;
            continue;
        }
        l.held = l.paid.empty();
        offer_reply(l);
    }

    // The payments at the toll address. The txids are looked at in place (views into `history` and
    // the kept list, neither of which changes meanwhile), so a long history costs no copies.
    std::vector<std::string> history;
    bool history_read = false;
    std::vector<FoundPayment> found_payments;
    if (!T.empty() && M > 0) {
        history_read = readers.address_history(T, history);
        if (history_read && !record.toll_primed) {
            record.toll_seen = history;
            record.toll_primed = true;
        } else if (history_read) {
            std::vector<std::string>& kept = record.toll_seen;
            std::unordered_set<std::string_view> seen(kept.begin(), kept.end());
            std::vector<size_t> fresh;  // indexes into history of the txids first seen now, in order
            for (size_t i = 0; i < history.size(); ++i) {
                const std::string& t = history[i];
                if (t.empty() || seen.count(t)) continue;
                int64_t sats = 0;
                bool found = false;
                if (!readers.read_tx(T, t, sats, found) || !found) continue;
                fresh.push_back(i);
                seen.insert(t);
                if (sats >= M) found_payments.push_back({&t, sats});
            }
            // The kept list followed by the fresh txids, of which only the last kTollSeenKept stay.
            const size_t total = kept.size() + fresh.size();
            const size_t drop = total > kTollSeenKept ? total - kTollSeenKept : 0;
            const size_t drop_kept = std::min(drop, kept.size());
            kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(drop_kept));
            for (size_t k = drop - drop_kept; k < fresh.size(); ++k) kept.push_back(history[fresh[k]]);
        }
    }
    // Built only when a letter's payment must be looked for in the history.
    std::unordered_set<std::string_view> in_history;
    bool in_history_built = false;
    auto listed_in_history = [&](const std::string& txid) {
        if (!in_history_built) {
            in_history.insert(history.begin(), history.end());
            in_history_built = true;
        }
        return in_history.count(txid) > 0;
    };

    // Second pass.
    std::unordered_map<std::string, OldAddressPayments> old_addresses;
    for (Letter& l : letters) {
        if (l.pinned) {
            l.held = true;
            l.released = false;
        } else if (!is_mail(l)) {
            if (l.released) l.held = false;
        } else if (l.released) {
            l.held = false;
        } else if (whitelisted(l, in)) {
            l.held = false;
        } else if (below_wall(l, record)) {
            l.held = false;
        } else if (l.replied && !l.invoice.empty() && l.invoice != T) {
            OldAddressPayments& old = old_addresses[l.invoice];
            if (!old.read) {
                old.read = true;
                std::vector<std::string> ids;
                if (readers.address_history(l.invoice, ids))
                    for (const std::string& t : ids) {
                        int64_t sats = 0;
                        bool found = false;
                        if (readers.read_tx(l.invoice, t, sats, found) && found && sats > 0) old.payments.push_back({t, sats});
                    }
            }
            if (!l.paid.empty() && std::any_of(old.payments.begin(), old.payments.end(),
                                               [&](const Payment& p) { return p.txid == l.paid; })) {
                l.held = false;
                continue;
            }
            l.held = true;
            int64_t want = asked_amount(l, M);
            for (const Payment& p : old.payments)
                if (p.sats == want && !credited.count(p.txid)) {
                    l.paid = p.txid;
                    credited.insert(p.txid);
                    l.held = false;
                    break;
                }
        } else if (!l.paid.empty() && history_read) {
            if (listed_in_history(l.paid) || readers.tx_exists(l.paid)) continue;
            credited.erase(l.paid);
            l.paid.clear();
            if (l.pay_real < M) {
                l.held = true;
                offer_reply(l);
            } else {
                l.held = false;
            }
        }
    }

    // Matching payments to held letters, one letter per payment, only when the amount names one.
    std::unordered_map<int64_t, std::vector<size_t>> waiting;
    for (size_t i = 0; i < letters.size(); ++i) {
        const Letter& l = letters[i];
        if (!is_mail(l) || l.pinned || !l.held || !l.paid.empty() || l.invoice != T || T.empty()) continue;
        waiting[asked_amount(l, M)].push_back(i);
    }
    for (auto p = found_payments.rbegin(); p != found_payments.rend(); ++p) {
        if (credited.count(*p->txid)) continue;
        auto it = waiting.find(p->sats);
        if (it == waiting.end() || it->second.size() != 1) continue;
        Letter& l = letters[it->second.front()];
        l.paid = *p->txid;
        l.held = false;
        credited.insert(*p->txid);
        waiting.erase(it);
    }

    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (static_cast<int64_t>(next_invoice) > record.next_invoice) record.next_invoice = static_cast<int32_t>(next_invoice);
    }
    cap_countable_letters(letters);
}

std::string email_toll_address() {
    if (!tw_vorn_is_ready()) return {};
    return tw_vorn_app_address(0);
}

void run_email_toll_pass(const MailCheckJob& job, uint64_t old_seen_uid, uint64_t new_seen_uid,
                         std::vector<Letter>& letters, MailCheckResult& record) {
    TollPassInputs in;
    in.toll_on = job.toll_on;
    in.minimum = job.toll_minimum;
    in.user = lower_copy(job.settings.user);
    in.reply_text = job.reply_text;
    in.pay_as = job.pay_as;
    in.settings = job.settings;
    in.allow_list = job.allow_list;
    in.new_seen_uid = new_seen_uid;
    in.old_seen_uid = old_seen_uid;
    in.toll_address = email_toll_address();
    in.credited = credited_txids();
    email_toll_pass(in, default_toll_pass_readers(), letters, record);
}
