/*
 * Turns the write window's contents and the pressed button into a plan: a refusal sentence, or the
 * filled data for a Skrit or an e-mail. plan_write_send settles the kind first, converts the
 * addresses for a cross-send, then runs that kind's checks, where the first refusal wins. The
 * helpers write their refusal straight into the plan. Nothing is sent here, and the caller has to
 * look at the refusal before using the rest.
 */
#include "dialogs/write_send.h"

#include "dialogs/write_layout.h"
#include "letters/calendar_notice.h"
#include "letters/skrit_send.h"
#include "ui/write_window_ids.h"

#include <algorithm>

namespace {

struct OrdPick {
    std::string origin, name, how_many, count;
};

// The chosen ordinal's fields; false with the refusal when a multi-unit token has no usable count.
bool pick_ordinal(const WriteSendInput& in, OrdPick& pick, std::string& refusal) {
    // Sending without an ordinal is valid and leaves the fields of pick empty.
    if (!in.ordinal) return true;
    pick.origin = in.ordinal->origin;
    pick.name = in.ordinal->name;
    if (is_multi_amount(in.ordinal->amount)) {
        if (!is_count_text(in.how_many)) {
            refusal = "Enter how many to send.";
            return false;
        }
        // how_many is set only for a multi-unit token, while count also covers a single one.
        // Amount "5" with "3" typed gives "3" in both; amount "1" gives an empty how_many and
        // count "1".
        pick.how_many = in.how_many;
        pick.count = in.how_many;
    } else if (!in.ordinal->amount.empty()) {
        pick.count = "1";
    }
    return true;
}

size_t address_count(const std::string& to, const std::string& cc) {
    return split_addresses(to).size() + split_addresses(cc).size();
}

}  // namespace

std::optional<int64_t> letter_sats(const std::string& text, std::string& refusal) {
    if (text.empty()) return 0;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        refusal = "Enter the sats in digits only.";
        return std::nullopt;
    }
    size_t first = text.find_first_not_of('0');
    std::string digits = first == std::string::npos ? "0" : text.substr(first);
    // The length test comes first so that stoll cannot overflow. Leading zeros are already gone,
    // so "0000000005" passes as 5, while "100000001" is refused by its value.
    if (digits.size() > 9 || std::stoll(digits) > kMaxLetterSats) {
        refusal = "That is above 1 BSV.";
        return std::nullopt;
    }
    return std::stoll(digits);
}

std::string sats_question(int64_t sats) {
    return "This letter pays " + std::to_string(sats) + " sats to the recipient. Send it?";
}

WriteSendPlan plan_write_send(const WriteSendInput& in, int button, bool skrit_mode, bool sending,
                         const ConvertList& convert, const KeepOwn& keep_own) {
    WriteSendPlan plan;
    bool cross = button == write_id::send_other;
    // The other button flips the mode's kind, and the conversion below targets the flipped kind.
    plan.skrit = cross ? !skrit_mode : skrit_mode;
    if (sending) {
        plan.refusal = "The mailbox is busy. Try again in a moment.";
        return plan;
    }
    std::string to = in.to, cc = in.cc;
    if (cross) {
        std::string error;
        to = convert(in.to, !plan.skrit, error);
        // cc is converted only when to went through, so the first error is the one shown.
        if (error.empty()) cc = convert(in.cc, !plan.skrit, error);
        if (!error.empty()) {
            plan.refusal = error;
            return plan;
        }
    }
    OrdPick ord;
    if (plan.skrit) {
        if (!in.files.empty()) {
            plan.refusal = "A Skrit cannot carry a file.";
            return plan;
        }
        to = keep_own(in.to, to);
        cc = keep_own(in.cc, cc);
        std::optional<int64_t> sats = letter_sats(in.sats, plan.refusal);
        // The short circuit keeps a sats refusal from being overwritten, and past this line *sats
        // holds a value.
        if (!sats || !pick_ordinal(in, ord, plan.refusal)) return plan;
        if (!in.cal_date.empty() && !is_calendar_date(in.cal_date)) {
            plan.refusal = "The calendar date is year-month-day.";
            return plan;
        }
        if (in.ordinal && address_count(to, cc) != 1) {
            plan.refusal = "An ordinal can only go with one letter.";
            return plan;
        }
        plan.skrit_args = {to,         cc,          in.subject, in.body,  *sats,    ord.origin, ord.how_many,
                           in.cal_date, in.cal_sub, ord.name,   ord.count, cross};
        return plan;
    }
    SendEmailJob& job = plan.email;
    // Filled before the checks, so a refused e-mail plan still carries these fields.
    job.to = to;
    job.cc = cc;
    job.subject = in.subject;
    job.body = in.body;
    job.files = in.files;
    job.reply_headers = in.reply_headers;
    job.cal_date = in.cal_date;
    job.cal_sub = in.cal_sub;
    job.from_skrit = cross;
    if (!in.cal_date.empty() && !is_calendar_date(in.cal_date)) {
        plan.refusal = "The calendar date is year-month-day.";
        return plan;
    }
    std::optional<int64_t> sats = letter_sats(in.sats, plan.refusal);
    if (!sats || !pick_ordinal(in, ord, plan.refusal)) return plan;
    job.sats = *sats;
    job.ordinal = ord.origin;
    job.ordinal_amount = ord.how_many;
    job.ordinal_name = ord.name;
    job.ordinal_count = ord.count;
    size_t count = address_count(to, cc);
    // A letter with addresses in cc alone passes the count test but is refused by the last one,
    // which wants an @ in to.
    if (count == 0)
        plan.refusal = "The letter needs an address.";
    else if (in.ordinal && count != 1)
        plan.refusal = "An ordinal can only go with one letter.";
    else if (to.empty() || to.find('@') == std::string::npos)
        plan.refusal = "The letter needs an address.";
    // The question is only for a plan that can go; 0 sats needs none.
    plan.confirm_sats = plan.refusal.empty() && job.sats > 0;
    return plan;
}
