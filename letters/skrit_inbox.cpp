/*
 * Reads signed letters and toll payments from the chain history of the wallet's own addresses and
 * merges them into the stored Skrit letters. A detached thread copies what it needs under
 * state_mutex, does its network reads on that copy, and posts a SkritInboxResult.
 * merge_skrit_inbox later applies the result under state_mutex, saves the state and frees it. The
 * state may have changed between the two, so the merge tests ids, hidden letters and seen payments
 * again. skrit_inbox_busy keeps a second run from starting while one is reading.
 */
#include "letters/skrit_inbox.h"

#include "core/app_state.h"
#include "core/service_settings.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "letters/explorer_json.h"
#include "letters/explorer_readers.h"
#include "letters/letter_jobs.h"
#include "letters/letters_test_hooks.h"
#include "letters/payment_numbers.h"
#include "letters/skrit_letter.h"
#include "letters/skrit_recipients.h"
#include "letters/skrit_send.h"
#include "letters/toll_credits.h"
#include "mail/mail_jobs.h"
#include "mail/mail_settings.h"
#include "mail/sender_rules.h"
#include "mail/web_get.h"
#include "paymail/identity_helpers.h"
#include "wallet/session_ops.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/wallet_lock.h"

#include <openssl/crypto.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace {

using nlohmann::json;

// The fields that is_duplicate_of_known compares; `signer` is stored in lower case by
// take_snapshot, so the other side must be lowered too.
struct KnownSkritLetter {
    std::string message_id, sig, signer, to, subject, date, body;
};

// What the reader copies under state_mutex before it goes to the network.
struct InboxSnapshot {
    std::vector<std::string> known_ids;
    // Letters in the "skrit" folder that lack a signer or home. They are fetched again although
    // their ids are known, and the merge fills the gaps.
    std::vector<std::string> read_again;
    std::vector<KnownSkritLetter> known;
    std::vector<std::string> hide, skip, toll_seen;
    bool toll_primed = false;
    int64_t toll = 0;
    std::vector<std::string> allow;
};

InboxSnapshot take_snapshot() {
    InboxSnapshot s;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    for (const Letter& l : skrit_letters) {
        if (!l.message_id.empty()) s.known_ids.push_back(l.message_id);
        if (l.folder != "skrit") continue;
        if (l.signer.empty() || l.home.empty()) s.read_again.push_back(l.message_id);
        if (!l.signer.empty())
            s.known.push_back({l.message_id, l.sig, lower_copy(l.signer), l.to, l.subject, l.date, l.body});
    }
    s.hide = skrit_hide;
    s.skip = skrit_skip;
    s.toll_seen = skrit_toll_seen;
    s.toll_primed = skrit_toll_primed;
    // With the wall off the toll is 0, which switches off the hold test in read_one.
    s.toll = skrit_wall ? min_sats : 0;
    s.allow = allow_list;
    return s;
}

// The identity key of the loaded wallet (the current key of a legacy one), lower case; empty without
// a wallet.
std::string own_identity_key() {
    // mark_own_skrit_letters reaches this lock while the merge holds state_mutex, so the order is
    // state_mutex first, then wallet_mutex. Taking them the other way round elsewhere could
    // deadlock.
    std::lock_guard<std::recursive_mutex> lock(wallet_mutex);
    if (!tw_vorn_load_wallet()) return {};
    return lower_copy(tw_vorn.hd ? tw_vorn.identity_pub : tw_vorn.pub);
}

bool is_duplicate_of_known(const Letter& l, const std::vector<KnownSkritLetter>& known) {
    for (const KnownSkritLetter& k : known) {
        // A letter that is being read again must not count as a duplicate of its own stored copy.
        if (k.message_id == l.message_id) continue;
        // A stored signature decides alone. Only a stored letter without one is compared by
        // signer, recipients, subject, date and body, and all five must match.
        if (!k.sig.empty() ? k.sig == l.sig
                           : k.signer == lower_copy(l.signer) && k.to == l.to && k.subject == l.subject &&
                                 k.date == l.date && k.body == l.body)
            return true;
    }
    return false;
}

// Holds the letter in `letters` of this run, or drops the weaker of two copies with one signature.
void keep_letter(Letter letter, SkritInboxResult& result, std::vector<std::string>& known_ids) {
    for (Letter& earlier : result.letters) {
        if (letter.sig.empty() || earlier.sig != letter.sig || earlier.message_id == letter.message_id) continue;
        // A copy that is not held wins over a held one. If transaction A carries the letter
        // without the toll and B carries it with the toll, B takes A's place and A is marked read;
        // in any other pairing the earlier copy stays.
        if (earlier.held && !letter.held) {
            result.read_txids.push_back(earlier.message_id);
            // The id is copied before the move below empties `letter`.
            known_ids.push_back(letter.message_id);
            earlier = std::move(letter);
        } else {
            result.read_txids.push_back(letter.message_id);
        }
        return;
    }
    known_ids.push_back(letter.message_id);
    result.letters.push_back(std::move(letter));
}

// One transaction of the Skrit address's history. False when it could not be fetched or read, so
// it stays for a later run; true when it was judged (a letter kept, or its txid marked read).
bool read_one(const std::string& txid, const std::string& priv, const std::string& own_key,
              const std::string& toll_address, const InboxSnapshot& snap, PubkeyCache& cache,
              std::vector<std::string>& known_ids, SkritInboxResult& result) {
    WebReply answer = web_get_reply(woc_base + "/tx/hash/" + txid, false, explorer_reply_limit);
    json tx = json::parse(answer.body, nullptr, false);
    // The txid is not added to read_txids here, so it never reaches skrit_skip through this path
    // and a later run fetches it again.
    if (!answer.answered || tx.is_discarded()) return false;
    auto judged = [&] {
        result.read_txids.push_back(txid);
        return true;
    };
    SkritEnvelope envelope;
    if (!parse_skrit_envelope(op_return_payload(tx), envelope)) return judged();
    std::string bytes;
    bool opened_b = false;
    if (!open_skrit_envelope(envelope, priv, bytes, opened_b)) return judged();
    SkritSignedLetter letter;
    const bool valid = parse_skrit_letter(bytes, letter) && skrit_signature_valid(letter);
    // The opened bytes are wiped before `valid` is tested, so the refusing return passes the wipe
    // as well.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!valid) return judged();
    const std::string pub = lower_copy(letter.pub);
    // The signature only shows which key signed. This step ties that key to a paymail: the
    // letter's home must publish the same key.
    if (letter.home.empty() || lower_copy(published_pubkey(letter.home, cache)) != pub) return judged();
    // The `from` address is shown only when it is the home address or publishes the signing key
    // too; otherwise the letter appears under its home address.
    const bool shown_from = !letter.from.empty() && (equals_nocase(letter.from, letter.home) ||
                                                     lower_copy(published_pubkey(letter.from, cache)) == pub);
    const bool own = !own_key.empty() && own_key == pub;
    // Only the answer 0 drops a letter here, and letters signed with our own key skip the test, so
    // sent ones are kept as well.
    if (!own && letter_is_for_me(letter.to, own_key, cache) == 0) return judged();
    Letter stored = stored_skrit_letter(letter, txid, shown_from ? letter.from : letter.home, own);
    // With a toll of 500, a transaction paying 300 to the toll address leaves the letter held and
    // asking 500; one paying 500 or more lets it through. Own letters and senders on the allow
    // list are not held.
    if (!own && snap.toll > 0 && sats_to_address(tx, toll_address) < snap.toll &&
        !address_in_list(stored.from, snap.allow)) {
        stored.held = true;
        stored.ask = snap.toll;
        stored.invoice = toll_address;
    }
    if (is_duplicate_of_known(stored, snap.known)) return judged();
    keep_letter(std::move(stored), result, known_ids);
    return true;
}

void read_toll_payments(const std::string& toll_address, const InboxSnapshot& snap,
                        const std::vector<std::string>& known_ids, SkritInboxResult& result) {
    std::vector<std::string> history;
    const bool read = !toll_address.empty() && woc_address_history(toll_address, history);
    // Until the toll list is primed no payment is credited. The payments listed now are handed
    // over as already seen, so old ones cannot release a letter.
    if (!snap.toll_primed) {
        result.primed = true;
        result.toll_seen = history;
        return;
    }
    if (!read) return;
    for (const std::string& txid : history) {
        // A transaction that carried a letter had its payment weighed in read_one and must not
        // release a second letter.
        if (contains_string(snap.toll_seen, txid) || contains_string(known_ids, txid)) continue;
        bool in_run = false;
        for (const Letter& l : result.letters) in_run = in_run || l.message_id == txid;
        if (in_run) continue;
        int64_t sats = 0;
        bool found = false;
        // A transaction that could not be read is not marked as seen, so the next run tries it
        // again.
        if (!woc_read_tx(toll_address, txid, sats, found) || !found) continue;
        // A real payment is left out of toll_seen here; the merge adds it once it has looked for
        // the letter it pays.
        if (sats > 0) result.payments.push_back({txid, sats});
        // a transaction that pays nothing here (a spend of our own) need not be read again
        else result.toll_seen.push_back(txid);
    }
}

bool is_email_ask(const Letter& l, int64_t sats) {
    return l.held && !l.pinned && !l.outgoing && !l.sent_copy && l.folder != "skrit" && l.ask > 0 && l.ask == sats;
}

bool waits_for_toll(const Letter& l) { return l.held && !l.pinned && !l.sent_copy && !l.outgoing && !l.trashed; }

// The one held Skrit letter that asks exactly `sats`; null when none or several do.
Letter* letter_paid_by(int64_t sats) {
    // Caller holds state_mutex, since the returned pointer leads into skrit_letters and is good
    // only while that list does not change.
    Letter* match = nullptr;
    for (Letter& l : skrit_letters) {
        if (!waits_for_toll(l) || !l.paid.empty()) continue;
        // A held letter without an ask of its own counts as asking the current min_sats.
        const int64_t asked = l.ask > 0 ? l.ask : min_sats;
        if (asked != sats) continue;
        // Two letters asking 1000 and one payment of 1000 give no way to tell which was paid, so
        // neither is released.
        if (match) return nullptr;
        match = &l;
    }
    return match;
}

}  // namespace

void free_skrit_inbox_result(SkritInboxResult* result) { delete result; }

bool skrit_address_history(const std::string& address, std::vector<std::string>& txids) {
    txids.clear();
    if (address.empty()) return false;
    bool answered = false;
    // Unconfirmed entries come first in `txids`, so they are also first in line for the limited
    // fetches of a run.
    for (const char* suffix : {"/unconfirmed/history", "/confirmed/history", "/history"}) {
        WebReply answer = web_get_reply(woc_base + "/address/" + address + suffix, false, explorer_reply_limit);
        if (!answer.body.empty()) answered = true;
        std::vector<std::string> listed;
        if (!read_history_answer(answer.body, listed)) continue;
        size_t examined = 0;
        // Walks each list from its end. The test comes before the decrement, so three entries are
        // visited as 2, 1, 0 and the unsigned index is never used below zero. Entries already
        // listed count towards the tail limit too.
        for (size_t i = listed.size(); i-- > 0 && examined < kSkritHistoryTail; ++examined)
            if (!contains_string(txids, listed[i])) txids.push_back(listed[i]);
    }
    return answered;
}

// Returns a heap result in each case, with any trouble told in `status`; the caller owns it. The
// wallet key is read before the snapshot, so the two locks are not nested here.
SkritInboxResult* read_skrit_inbox_once() {
    auto* result = new SkritInboxResult;
    const std::string skrit_address = tw_vorn_app_address(1);
    const std::string toll_address = tw_vorn_app_address(0);
    const std::string own_key = own_identity_key();
    const InboxSnapshot snap = take_snapshot();
    if (skrit_address.empty()) {
        result->status = "This wallet has no Skrit address yet.";
        return result;
    }
    std::string priv, error;
    if (!tw_vorn_identity_key(priv, error)) {
        result->status = error.empty() ? "Vorn could not open this letter." : error;
        // The key is wiped on this return as well, in case a failed call left part of it behind.
        OPENSSL_cleanse(priv.data(), priv.size());
        return result;
    }
    std::vector<std::string> history;
    // A failed history only sets the status; the toll payments below are still read.
    if (!skrit_address_history(skrit_address, history)) result->status = "The paymail inbox could not be read.";
    std::vector<std::string> known_ids = snap.known_ids;
    PubkeyCache cache;
    int fetched = 0;
    for (const std::string& txid : history) {
        // A known id is passed over unless it is in read_again; hidden, skipped and already judged
        // ids are passed over in any case.
        if ((contains_string(known_ids, txid) && !contains_string(snap.read_again, txid)) ||
            contains_string(snap.hide, txid) || contains_string(snap.skip, txid) ||
            contains_string(result->read_txids, txid))
            continue;
        // Only txids that get past the filter count, failed fetches included. With a limit of 3,
        // three are read and the fourth ends the loop; the rest wait for a later run.
        if (fetched++ == kSkritTxPerRun) break;
        read_one(txid, priv, own_key, toll_address, snap, cache, known_ids, *result);
    }
    // Must follow the loop: known_ids now also holds the letters kept in this run, whose
    // transactions are not to be credited as separate payments.
    read_toll_payments(toll_address, snap, known_ids, *result);
    OPENSSL_cleanse(priv.data(), priv.size());
    return result;
}

void read_skrit_inbox() {
    SkritInboxResult* result = read_skrit_inbox_once();
    // Cleared before the post, so a new run can start as soon as the result arrives, and a failed
    // post cannot leave the flag set.
    skrit_inbox_busy = false;
    post_skrit_result(kSkritInboxRead, std::unique_ptr<SkritInboxResult>(result));
}

void start_skrit_inbox() {
    if (skrit_inbox_busy || !letters_main_window || !tw_vorn_is_ready()) return;
    // Set before the thread starts, because the thread clears it; setting it afterwards could undo
    // that and block later runs.
    skrit_inbox_busy = true;
    try {
        std::thread(read_skrit_inbox).detach();
    } catch (const std::system_error&) {
        // No thread came to life to clear the flag, so it is cleared here.
        skrit_inbox_busy = false;
    }
}

// Works out again which letters are our own by comparing signers with the loaded wallet's key, so
// the marks follow a change of wallet. Takes no state_mutex itself; the merge calls it with the
// lock held.
bool mark_own_skrit_letters() {
    const std::string own_key = own_identity_key();
    // Without a key nothing is touched; otherwise each signed letter would turn into a received
    // one.
    if (own_key.empty()) return false;
    bool changed = false;
    for (Letter& l : skrit_letters) {
        if (l.signer.empty()) continue;
        const bool own = lower_copy(l.signer) == own_key;
        const bool was = l.outgoing || l.sent_copy;
        if (was && !own) {
            // A letter marked as ours but signed by another key becomes a received, unread one.
            l.unread = true;
            l.outgoing = l.sent_copy = false;
        } else {
            l.outgoing = l.sent_copy = own;
            if (own) l.held = l.unread = false;
        }
        changed = changed || own != was;
    }
    return changed;
}

// Takes ownership of `result` and frees it on both ways out; null gives an empty outcome.
SkritMergeOutcome merge_skrit_inbox(SkritInboxResult* result, bool in_skrit_view, bool status_animating) {
    SkritMergeOutcome outcome;
    if (!result) return outcome;
    bool changed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        if (result->primed) {
            skrit_toll_primed = true;
            skrit_toll_seen = result->toll_seen;
        } else {
            for (const std::string& txid : result->toll_seen)
                if (!contains_string(skrit_toll_seen, txid)) skrit_toll_seen.push_back(txid);
        }
        for (const std::string& txid : result->read_txids)
            if (!contains_string(skrit_skip, txid)) skrit_skip.push_back(txid);
        // New txids join at the back, so the oldest go first: with 10 kept and 12 listed, the
        // first two are erased.
        if (skrit_skip.size() > kSkritSkipKept) skrit_skip.erase(skrit_skip.begin(), skrit_skip.end() - kSkritSkipKept);

        for (Letter& letter : result->letters) {
            Letter* stored = nullptr;
            for (Letter& s : skrit_letters)
                if (!letter.message_id.empty() && s.message_id == letter.message_id) stored = &s;
            if (stored) {
                // A letter read again only fills an empty signer, home or signature. Its text and
                // its held and unread marks stay as stored.
                for (auto [mine, theirs] : {std::pair{&stored->signer, &letter.signer},
                                            std::pair{&stored->home, &letter.home}, std::pair{&stored->sig, &letter.sig}})
                    if (mine->empty() && !theirs->empty()) {
                        *mine = *theirs;
                        changed = true;
                    }
                continue;
            }
            // Tested against the current list, as the letter may have been hidden after the
            // snapshot was taken.
            if (contains_string(skrit_hide, letter.message_id)) continue;
            // Each held letter asks the toll plus its own payment number, so a payment names one letter.
            if (letter.held) assign_payment_number(letter, letter.ask, next_invoice);
            skrit_letters.push_back(std::move(letter));
            changed = true;
        }
        // Runs before payments are matched, so a letter found to be our own is no longer held and
        // cannot take a payment.
        if (mark_own_skrit_letters()) changed = true;
        for (auto* list : {&live_letters, &parked_letters, &skrit_letters})
            for (Letter& l : *list)
                if (apply_rules_to_letter(l)) changed = true;
        if (!result->primed) {
            for (const SkritTollPayment& p : result->payments) {
                if (contains_string(skrit_toll_seen, p.txid)) continue;
                bool email = false;
                // When a held e-mail in live_letters asks exactly this amount, the payment is not
                // used for a Skrit letter.
                for (const Letter& l : live_letters) email = email || is_email_ask(l, p.sats);
                // A txid that released a letter on another path (an e-mail's toll, a shown note) is spent.
                if (!email) {
                    Letter* l = letter_paid_by(p.sats);
                    if (l && !txid_credited_elsewhere(p.txid, *l)) {
                        l->held = false;
                        l->paid = p.txid;
                        changed = true;
                    }
                }
                // Marked as seen even when no letter matched, so a later letter asking the same
                // amount is not released by an old payment.
                skrit_toll_seen.push_back(p.txid);
            }
        }
        // Saved even when `changed` is false, because the skip and seen lists may have grown
        // without setting it.
        save_state();
    }
    flush_server_moves();
    // Outside the Skrit view the merge is already done and saved; only the refresh and the status
    // text are left out.
    if (!in_skrit_view) {
        free_skrit_inbox_result(result);
        return outcome;
    }
    outcome.refresh = changed || !result->status.empty();
    // A reader's error comes before the news of a change. The plain "checked" text appears only
    // while the status is animating, so a quiet check leaves the line alone.
    if (!result->status.empty()) outcome.status = result->status;
    else if (changed) outcome.status = "Paymail letters updated.";
    else if (status_animating) outcome.status = "Paymail inbox checked.";
    free_skrit_inbox_result(result);
    return outcome;
}
