/*
 * Sends one e-mail with its optional toll and ordinal, in an order that puts everything that can
 * fail cheaply before any money moves. A snapshot is taken under state_mutex, then come the
 * sign-in, the files, the wallet, the mailbox login and the size check, then the payments, the
 * SMTP send, the Sent copy and the record. Payments made are stored in unsent_payments until a
 * letter carrying them has left, and a repeated send picks them up from there. Errors travel as
 * sentences, with an empty string for success.
 */
#include "letters/send_email_worker.h"

#include "core/app_state.h"
#include "core/search_list.h"
#include "core/state_writer.h"
#include "core/text_helpers.h"
#include "letters/calendar_notice.h"
#include "letters/letters_test_hooks.h"
#include "letters/skrit_recipients.h"
#include "mail/account_check.h"
#include "mail/gmail_sign_in.h"
#include "mail/mail_check.h"
#include "mail/mail_settings.h"
#include "mail/sent_copy.h"
#include "mail/smtp.h"
#include "ordinals/ordinal_send.h"
#include "paymail/identity_helpers.h"
#include "paymail/ordinals_address.h"
#include "wallet/session_ops.h"
#include "wallet/wallet_files.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Null until install_outgoing_name_rule is called; while it is null load_outgoing_files refuses
// each file. Atomic because it is read by the send's worker.
std::atomic<DangerousNameRule> name_rule{nullptr};

// Cuts at either kind of slash, so "a/b\\c.pdf" gives "c.pdf"; a path that ends in a slash gives
// "attachment".
std::string file_name_of(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    return name.empty() ? "attachment" : name;
}

// The first recipient's bare address: before the first comma, without blanks and tabs around it.
std::string first_recipient(const std::string& to) {
    std::string a = bare_address(to);
    size_t comma = a.find(',');
    if (comma != std::string::npos) a.resize(comma);
    size_t start = a.find_first_not_of(" \t");
    // A text of blanks alone gives "", which sats_recipient turns into its missing address error.
    if (start == std::string::npos) return {};
    return a.substr(start, a.find_last_not_of(" \t") - start + 1);
}

// The sentence of a wallet reply that carries no txid.
std::string wallet_failure(const std::string& reply) { return reply.rfind("error:", 0) == 0 ? reply.substr(6) : reply; }

// What the run knows once the snapshot is taken.
struct SendSnapshot {
    MailSettings settings;
    GmailSignIn sign_in{};
    std::string sender_paymail;
    std::string recipient;
    std::string kept_toll;     // a toll paid before for this letter, used instead of paying again
    std::string kept_ordinal;  // likewise the ordinal's transfer
    std::string error;
};

// All global state the send reads before paying is copied here under one lock, so the settings,
// the recipient and the kept payments belong to the same moment. The slow network and wallet work
// then runs without that lock.
SendSnapshot take_snapshot(const SendEmailJob& job, bool pays) {
    SendSnapshot s;
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    s.settings = make_mail_settings();
    s.sign_in = take_gmail_sign_in();
    // wallet_mutex is taken inside state_mutex here, the fixed order
    s.sender_paymail = !pay_as.empty() ? pay_as : tw_vorn_house_paymail();
    // A letter that pays nothing skips the recipient lookup, so a contact without a paymail does
    // not stop a plain letter.
    if (!pays) return s;
    s.recipient = sats_recipient(job.to, s.error);
    if (!s.error.empty()) return s;
    if (job.sats > 0) s.kept_toll = unsent_toll_txid(unsent_payments, s.settings.user, s.recipient, job.sats);
    if (!job.ordinal.empty())
        s.kept_ordinal = unsent_ordinal_txid(unsent_payments, s.settings.user, s.recipient, job.ordinal);
    return s;
}

// Tries the login without sending anything. Its errors say that nothing was paid, so it has to run
// before the payments. A size_limit left at 0 makes run_send_email skip the size check.
std::string probe_mailbox(const MailSettings& settings, uint64_t& size_limit) {
    std::string e;
    size_limit = 0;
    if (settings.user.empty())
        e = "Add the mailbox first.";
    else if (settings.access_token.empty() && settings.pass.empty())
        e = "Add the mailbox password, or use Gmail login.";
    else
        e = smtp_login_check(settings, &size_limit);
    return e.empty() ? e : "Nothing was paid. The mailbox would not take the letter. " + e;
}

// Returns "" exactly when `txid` was filled. The recipient's paymail is resolved to an address
// first, and the wallet is asked to pay only when both that address and our own source address are
// known.
std::string pay_toll(const SendEmailJob& job, const std::string& recipient, std::string& txid) {
    std::string error;
    const std::string destination = toll_address_of_paymail(recipient, error);
    if (destination.empty()) return error.empty() ? "That address has no payment name." : error;
    const std::string source = tw_vorn_app_address(0);
    if (source.empty()) return "This Vorn has no Quillet address.";
    const std::string reply = tw_vorn_send_to_address(source, destination, job.sats, "Quillet Mail|" + random_hex16());
    txid = txid_from_wallet_reply(reply);
    return txid.empty() ? wallet_failure(reply) : std::string();
}

// Same contract as pay_toll: "" goes with a filled txid, and a reply without one becomes the error
// sentence.
std::string hand_over_ordinal(const SendEmailJob& job, const SendSnapshot& s, std::string& txid) {
    std::string error;
    const std::string address = ordinals_address_for(s.recipient, s.sender_paymail, error);
    if (address.empty()) return error.empty() ? "That address has no ordinals address." : error;
    const std::string reply = tw_vorn_send_ordinal(job.ordinal, address, job.ordinal_amount);
    txid = txid_from_wallet_reply(reply);
    return txid.empty() ? wallet_failure(reply) : std::string();
}

// The lines that note the payments in the body.
std::string payment_lines(const SendEmailJob& job, const std::string& sats_tx, const std::string& ord_tx,
                          const std::string& sender_paymail) {
    if (sats_tx.empty() && ord_tx.empty()) return {};
    std::string text = "\r\n\r\n";
    if (!sats_tx.empty()) text += "Paid " + std::to_string(job.sats) + " sats. " + sats_tx + "\r\n";
    if (!ord_tx.empty()) {
        text += "Ordinal " + job.ordinal + ". " + ord_tx + "\r\n";
        if (!job.ordinal_name.empty()) text += job.ordinal_name + "\r\n";
        if (!job.ordinal_count.empty()) text += job.ordinal_count + "\r\n";
    }
    if (!sender_paymail.empty()) text += "Payment name: " + sender_paymail + "\r\n";
    return text;
}

std::string extra_headers(const SendEmailJob& job, const std::string& sats_tx, const std::string& ord_tx) {
    // These lines are joined directly to the ones added below, so a reply_headers that is not
    // empty must end with CR LF.
    std::string h = job.reply_headers;
    // One header carries both payments. A toll of 1500 alone gives "sats=1500" with an empty ord;
    // an ordinal alone gives an empty txid with "sats=0".
    if (!sats_tx.empty() || !ord_tx.empty())
        h += "X-Pennart: txid=" + sats_tx + "; sats=" + (sats_tx.empty() ? "0" : std::to_string(job.sats)) +
             "; ord=" + ord_tx + "\r\n";
    if (is_calendar_date(job.cal_date)) {
        h += "X-Quillet-Date: " + job.cal_date + "\r\n";
        const std::string subject = clean_calendar_subject(job.cal_sub);
        // non-ASCII goes as encoded words; the reader decodes them
        if (!subject.empty()) h += "X-Quillet-Subject: " + encode_header_text(subject) + "\r\n";
    }
    return h;
}

// The sentence that tells where a payment for a letter that did not leave went; sending the letter
// again uses it.
std::string kept_payment_note(const SendEmailJob& job, const std::string& sats_tx, const std::string& ord_tx) {
    // Stays empty when nothing was paid, so the caller can append it to any error.
    std::string note;
    if (!sats_tx.empty())
        note += " The toll of " + std::to_string(job.sats) + " sats went in " + sats_tx +
                "; sending the letter again uses it.";
    if (!ord_tx.empty()) note += " The ordinal went in " + ord_tx + "; sending the letter again uses it.";
    return note;
}

void reached(const char* step) {
    if (send_step_reached) send_step_reached(step);
}

void keep_payments(const SendSnapshot& s, const SendEmailJob& job, const std::string& sats_tx, const std::string& ord_tx) {
    if (sats_tx.empty() && ord_tx.empty()) return;
    // Only the kind that has a txid fills its amount or origin. A toll and an ordinal paid in one
    // run therefore become two entries, which are looked up separately. The last field stays
    // empty, which marks the entry as an e-mail's.
    UnsentPayment p{s.settings.user, s.recipient, sats_tx.empty() ? 0 : job.sats, sats_tx,
                    ord_tx.empty() ? std::string() : job.ordinal, ord_tx, std::string()};
    // Taken for the list and the save only; run_send_email calls this between wallet calls and
    // holds no lock then.
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    keep_unsent_payment(unsent_payments, p);
    save_state();
}

// The whole message with its body and extra header lines; "" when a file cannot be encoded.
std::string build_message(const SendEmailJob& job, const SendSnapshot& s, const std::vector<OutgoingFile>& files,
                          const std::string& message_id, const std::string& sats_tx, const std::string& ord_tx,
                          std::string& body, std::string& headers) {
    // The size check and the real send both go through here. A line added to the message elsewhere
    // would not be counted before paying.
    body = job.body + calendar_notice_text(job.cal_date, job.cal_sub) +
           payment_lines(job, sats_tx, ord_tx, s.sender_paymail);
    if (job.from_skrit && !s.sender_paymail.empty()) body += "\r\nFrom " + s.sender_paymail + " Skrit\r\n";
    headers = extra_headers(job, sats_tx, ord_tx);
    return compose_message(s.settings.user, job.to, job.subject, message_id, headers, body, job.cc,
                           files.empty() ? nullptr : &files);
}

// The local record of the letter, built from the body and headers that were sent, so the payment
// note is read from the same text the recipient gets.
Letter sent_letter(const SendEmailJob& job, const MailSettings& settings, const std::string& message_id,
                   const std::string& body, const std::string& headers, const std::string& uid) {
    Letter l = init_letter();
    l.message_id = message_id;
    l.to = job.cc.empty() ? job.to : job.to + ", " + job.cc;
    l.from = settings.user;
    l.subject = job.subject;
    l.body = body;
    if (is_calendar_date(job.cal_date)) {
        l.cal_date = job.cal_date;
        l.cal_sub = clean_calendar_subject(job.cal_sub);
        l.cal_asked = true;
    }
    l.date = rfc2822_now();
    l.outgoing = l.sent_copy = l.body_fetched = true;
    l.folder = "Sent";
    l.uid = uid;
    l.owner = settings.user;
    read_payment_note(l, headers, body);
    return l;
}

}  // namespace

void free_send_email_job(SendEmailJob* job) { delete job; }

void record_sent_letter(Letter letter, const std::string& mailbox_user, const std::string& sats_tx,
                        const std::string& ord_tx) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    sent.push_back(letter.message_id);
    // Drops the oldest ids from the front, leaving the newest kSentIdsKept.
    if (sent.size() > kSentIdsKept) sent.erase(sent.begin(), sent.end() - kSentIdsKept);
    // Done under the same lock and before the same save as the new letter, so the saved state does
    // not show a letter as sent while its payment is still offered for reuse.
    forget_used_payments(unsent_payments, mailbox_user, sats_tx, ord_tx);
    // The open mailbox may have changed while the worker ran; the letter then goes to the stored
    // account it was sent from.
    if (same_user(::user, mailbox_user)) {
        // Copied here first, because the next statement moves the letter away.
        sent_letters.push_back(letter);
        (search_list_shown ? parked_letters : live_letters).push_back(std::move(letter));
    } else {
        for (Account& a : accounts)
            if (same_user(a.user, mailbox_user)) {
                a.letters.push_back(std::move(letter));
                break;
            }
    }
    save_state();
}

void install_outgoing_name_rule(DangerousNameRule rule) { name_rule.store(rule); }

// All or nothing: the first file that fails empties `files`, so no caller can send part of the
// attachments.
std::string load_outgoing_files(const std::vector<std::string>& paths, std::vector<OutgoingFile>& files) {
    files.clear();
    uint64_t total = 0;
    const DangerousNameRule dangerous = name_rule.load();
    for (const std::string& path : paths) {
        std::string bytes;
        // Each read is given what the earlier files left of the limit, so the limit holds for the
        // sum. The unsigned subtraction relies on a successful read returning no more than it was
        // allowed.
        const OutgoingRead read = read_outgoing_file(path, kMaxOutgoingBytes - total, bytes);
        std::string error;
        const std::string name = file_name_of(path);
        if (read == OutgoingRead::too_big)
            error = "The files are over 15 MB.";
        else if (read == OutgoingRead::unreadable)
            error = "A file could not be read.";
        else if (!dangerous || dangerous(name))
            error = "That file is not sent from mail.";
        if (!error.empty()) {
            files.clear();
            return error;
        }
        total += bytes.size();
        files.push_back(OutgoingFile{name, mime_type_for(name), std::move(bytes)});
    }
    return {};
}

// Reads the global contacts without locking, so the caller must hold state_mutex, as take_snapshot
// does. The first contact whose email or paymail matches decides; with no match the typed address
// itself is returned.
std::string sats_recipient(const std::string& to, std::string& error) {
    error.clear();
    const std::string address = first_recipient(to);
    if (address.empty()) {
        error = "The letter needs an address.";
        return {};
    }
    for (const Contact& c : contacts) {
        if (bare_address(c.email) != address && bare_address(c.paymail) != address) continue;
        // A matching contact without a paymail is refused rather than paid at its e-mail address.
        if (!c.paymail.empty()) return c.paymail;
        error = "That contact has no paymail. The sats go there.";
        return {};
    }
    return address;
}

std::string toll_address_of_paymail(const std::string& paymail, std::string& error) {
    error.clear();
    // A text without "@" is taken as an address already and returned without a lookup.
    if (paymail.find('@') == std::string::npos) return paymail;
    const nlohmann::json record = read_paymail_record(paymail, error);
    std::string skrit_address, toll_address;
    int64_t minimum = 0;
    if (record.is_object() && read_toll_fields(record, skrit_address, toll_address, minimum) && !toll_address.empty()) {
        // The caller gets an empty error with a usable address, whatever the lookup left in it.
        error.clear();
        return toll_address;
    }
    if (error.empty()) error = "That paymail has no spend address.";
    return {};
}

// Mailbox, recipient and amount must all match. A toll of 1000 kept for a letter is not used when
// the letter is sent again with 1200; that one is paid anew.
std::string unsent_toll_txid(const std::vector<UnsentPayment>& kept, const std::string& mailbox,
                             const std::string& recipient, int64_t sats) {
    for (const UnsentPayment& p : kept)
        if (p.letter.empty() && !p.sats_tx.empty() && p.sats == sats && same_user(p.user, mailbox) &&
            same_user(p.to, recipient))
            return p.sats_tx;
    return {};
}

// Matched by the ordinal's origin in place of an amount, with the same mailbox and recipient rule.
std::string unsent_ordinal_txid(const std::vector<UnsentPayment>& kept, const std::string& mailbox,
                                const std::string& recipient, const std::string& ordinal) {
    for (const UnsentPayment& p : kept)
        if (p.letter.empty() && !p.ordinal_tx.empty() && p.ordinal == ordinal && same_user(p.user, mailbox) &&
            same_user(p.to, recipient))
            return p.ordinal_tx;
    return {};
}

void keep_unsent_payment(std::vector<UnsentPayment>& kept, const UnsentPayment& payment) {
    if (payment.sats_tx.empty() && payment.ordinal_tx.empty()) return;
    kept.push_back(payment);
    // Each kind keeps its own last kUnsentPaymentsKept, so a Skrit letter to many never pushes out
    // an e-mail's kept toll.
    auto same_kind_as_new = [&](const UnsentPayment& p) { return p.letter.empty() == payment.letter.empty(); };
    size_t same_kind = static_cast<size_t>(std::count_if(kept.begin(), kept.end(), same_kind_as_new));
    // Entries are appended, so the front is the oldest. One entry too many of the new kind erases
    // the first of that kind, and entries of the other kind are stepped over. Erasing returns the
    // next position, so the iterator advances only in the other branch.
    for (auto it = kept.begin(); same_kind > kUnsentPaymentsKept && it != kept.end();) {
        if (same_kind_as_new(*it)) {
            it = kept.erase(it);
            --same_kind;
        } else {
            ++it;
        }
    }
}

// Clears only the txid that was used; an entry that still holds the other payment stays available,
// and one with neither left is removed.
void forget_used_payments(std::vector<UnsentPayment>& kept, const std::string& mailbox, const std::string& sats_txid,
                          const std::string& ordinal_txid) {
    for (UnsentPayment& p : kept) {
        if (!same_user(p.user, mailbox)) continue;
        if (!sats_txid.empty() && p.sats_tx == sats_txid) p.sats_tx.clear();
        if (!ordinal_txid.empty() && p.ordinal_tx == ordinal_txid) p.ordinal_tx.clear();
    }
    std::erase_if(kept, [](const UnsentPayment& p) { return p.sats_tx.empty() && p.ordinal_tx.empty(); });
}

// Each step runs only while `error` is empty, so the first failure skips the rest and reaches the
// common ending, where the text is made and the secrets are wiped.
SendEmailOutcome run_send_email(const SendEmailJob& job) {
    const bool pays_toll = job.sats > 0;
    const bool hands_ordinal = !job.ordinal.empty();
    SendSnapshot s = take_snapshot(job, pays_toll || hands_ordinal);
    std::string error = s.error;
    // the SMTP login, the probe and the Sent copy all use the account's token: a fresh one
    if (error.empty()) error = refresh_sign_in(s.sign_in, s.settings);
    std::vector<OutgoingFile> files;
    if (error.empty() && !job.files.empty()) error = load_outgoing_files(job.files, files);

    // Only what was not paid for this letter before is paid now.
    std::string sats_tx = s.kept_toll, ord_tx = s.kept_ordinal, paid_now_sats, paid_now_ord, notice;
    // With a kept toll and a new ordinal this is true and only the ordinal is paid. When both were
    // paid before it is false, and the wallet, login and size checks are skipped, as no new money
    // is at risk.
    const bool pays_now = (pays_toll && sats_tx.empty()) || (hands_ordinal && ord_tx.empty());
    if (error.empty() && pays_now && !tw_vorn_is_ready()) error = "Connect Vorn first.";
    uint64_t size_limit = 0;
    if (error.empty() && pays_now) error = probe_mailbox(s.settings, size_limit);
    if (error.empty() && size_limit > 0) {
        // the same letter with txids of their full length, so nothing is paid for a letter the server refuses
        const std::string full_txid(64, '0'), id = new_message_id(s.settings.user);
        std::string draft_body, draft_headers;
        // Kept payments get a placeholder too, since their txids also stand in the final message;
        // 64 characters is the length of a txid in hex.
        const std::string draft = build_message(job, s, files, id, pays_toll ? full_txid : std::string(),
                                                hands_ordinal ? full_txid : std::string(), draft_body, draft_headers);
        const std::string too_large = too_large_sentence(draft.size(), size_limit);
        if (!too_large.empty()) error = "Nothing was paid. " + too_large;
    }
    // Each payment is on record, and saved, the moment it is made: a letter stopped after it (by a
    // refusal, a failure or the program closing) is sent again without paying again.
    if (error.empty() && pays_toll && sats_tx.empty()) {
        // The toll goes first. If it fails the ordinal is not handed over; if the ordinal fails
        // afterwards, the toll is already on record for the next attempt.
        error = pay_toll(job, s.recipient, paid_now_sats);
        sats_tx = paid_now_sats;
        keep_payments(s, job, paid_now_sats, "");
        if (!paid_now_sats.empty()) reached("toll paid");
    }
    if (error.empty() && hands_ordinal && ord_tx.empty()) {
        error = hand_over_ordinal(job, s, paid_now_ord);
        ord_tx = paid_now_ord;
        keep_payments(s, job, "", paid_now_ord);
        if (!ord_tx.empty()) {
            notice = "The ordinal miner fee came from the messenger account.";
            reached("ordinal handed over");
        }
    }

    SendEmailOutcome out;
    std::string message, body, headers, message_id;
    if (error.empty()) {
        message_id = new_message_id(s.settings.user);
        // Built anew because the draft held placeholder txids; this text is the one both sent and
        // copied to the Sent folder.
        message = build_message(job, s, files, message_id, sats_tx, ord_tx, body, headers);
        if (message.empty()) {
            error = "The letter could not be built.";
        } else {
            reached("letter going out");
            error = smtp_send(s.settings, job.to, message, job.cc);
            if (!error.empty() && (!sats_tx.empty() || !ord_tx.empty()))
                error = "The payment left, and the mailbox refused the letter. " + error;
        }
    }

    if (!error.empty()) {
        // The note names payments kept from an earlier run as well as those made now, since both
        // remain usable.
        out.text = error + kept_payment_note(job, sats_tx, ord_tx);
    } else {
        std::string uid;
        const std::string copy_error = append_sent_copy(s.settings, message, &uid);
        // The letter has already left, so a failed copy changes only the notice. Reporting a
        // failure here would invite a second send.
        if (!copy_error.empty()) notice = "Sent. The Sent folder did not keep a copy. " + copy_error;
        // Reached only after a successful send; this is what takes the used payments off the kept
        // list.
        record_sent_letter(sent_letter(job, s.settings, message_id, body, headers, uid), s.settings.user, sats_tx,
                           ord_tx);
        out.text = notice;
        out.sent = true;
    }
    wipe_string(s.settings.pass);
    wipe_string(s.settings.access_token);
    return out;
}

// Takes ownership of the job and frees it before posting. A null job still posts a failure, so the
// window gets a result to end its waiting state.
void send_email_worker(SendEmailJob* job, void* window) {
    SendEmailOutcome out = job ? run_send_email(*job) : SendEmailOutcome{"The letter could not be built.", false};
    free_send_email_job(job);
    post_send_email_result(window, out.sent, std::make_unique<std::string>(std::move(out.text)));
}
