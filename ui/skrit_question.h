// The question the main window asks before it pays the tolls of a Skrit send, and the refusal when
// a recipient asks more than is attached, as plain functions over the looked-up recipients.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SkritRecipientToll {
    std::string recipient;
    int64_t minimum = 0;  // 0 when none is known
};

// "<recipient> asks <minimum> sats. Not enough are attached." for the first recipient, in order,
// whose minimum is above the attached sats; "" when every recipient takes them. Checked once, before
// the question, so that what the question names is what a Yes sends.
std::string skrit_minimum_refusal(const std::vector<SkritRecipientToll>& recipients, int64_t attached_sats);

// The question (CR LF line ends). One recipient: "This sends S sats. Their minimum is K." when K is
// below the attached sats S, else "Minimum for them to receive this is K sats."; several: one line
// per recipient with the amount each gets (the larger of S and the minimum) and the sum; "The
// ordinal goes in this same payment." on a line of its own when an ordinal goes with it.
std::string skrit_toll_question(const std::vector<SkritRecipientToll>& recipients, int64_t attached_sats,
                                bool carries_ordinal);
