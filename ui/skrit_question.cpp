/*
 * Words the refusal and the question of a paid send from each recipient's minimum; both functions
 * only build strings. After an empty refusal every minimum is at most the attached amount.
 */
#include "ui/skrit_question.h"

#include <algorithm>

// A minimum equal to the attached sats passes: 1000 against 1000 is not refused.
std::string skrit_minimum_refusal(const std::vector<SkritRecipientToll>& recipients, int64_t attached_sats) {
    for (const SkritRecipientToll& r : recipients)
        if (r.minimum > attached_sats)
            return r.recipient + " asks " + std::to_string(r.minimum) + " sats. Not enough are attached.";
    return {};
}

std::string skrit_toll_question(const std::vector<SkritRecipientToll>& recipients, int64_t attached_sats,
                                bool carries_ordinal) {
    std::string q;
    if (recipients.size() == 1) {
        // A negative minimum is shown as 0.
        const int64_t k = std::max<int64_t>(recipients.front().minimum, 0);
        if (k < attached_sats)
            q = "This sends " + std::to_string(attached_sats) + " sats. Their minimum is " + std::to_string(k) + ".";
        else
            q = "Minimum for them to receive this is " + std::to_string(k) + " sats.";
    } else {
        q = "Each person gets their own letter.\r\n";
        int64_t total = 0;
        for (const SkritRecipientToll& r : recipients) {
            // With 500 attached and minimums of 200 and 800, the lines show 500 and 800 and the
            // total is 1300.
            const int64_t each = std::max(attached_sats, r.minimum);
            total += each;
            q += r.recipient + "    " + std::to_string(each) + " sats\r\n";
        }
        q += "Tolls together " + std::to_string(total) + " sats.";
    }
    if (carries_ordinal) q += "\r\nThe ordinal goes in this same payment.";
    return q;
}
