// The send action of the write window as a decision: which kind goes, the checks in their fixed order
// with their refusal sentences, and what is handed on (the e-mail job, or the Skrit send's arguments).
// Pure apart from the conversion functions it is given; UI thread in the program.
#pragma once

#include "dialogs/ord_choices.h"
#include "letters/send_email_worker.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr int64_t kMaxLetterSats = 100000000;  // 1 BSV

// What the write window holds at the moment of sending (UTF-8).
struct WriteSendInput {
    std::string to, cc, subject, body, sats, cal_date, cal_sub, how_many;
    std::vector<std::string> files;      // paths of the listed files
    std::optional<OrdChoice> ordinal;    // the selected choice, when one is selected and listed
    std::string reply_headers;           // the thread of the letter answered (reply_headers); else empty
};

struct SkritSendArgs {
    std::string to, cc, subject, body;
    int64_t sats = 0;
    std::string origin, how_many, cal_date, cal_sub, name, count;
    bool cross = false;
};

struct WriteSendPlan {
    std::string refusal;  // non-empty: shown in the status line, nothing is sent
    bool skrit = false;   // otherwise the Skrit send (skrit_args) or the e-mail job (email)
    SkritSendArgs skrit_args;
    SendEmailJob email;
    bool confirm_sats = false;  // an e-mail carries sats: ask Yes/No before it goes
};

// Converts an address list for a cross-send (convert_recipients in the program).
using ConvertList = std::function<std::string(const std::string& list, bool to_email, std::string& error)>;
// Puts the user's own other-host paymails back (keep_own_paymails in the program).
using KeepOwn = std::function<std::string(const std::string& typed, const std::string& converted)>;

// The decision for button write_id::send (the mode's kind) or write_id::send_other (the other kind).
// `sending`: a letter's send is in flight (letters/letter_send_state.h); the press is refused.
WriteSendPlan plan_write_send(const WriteSendInput& in, int button, bool skrit_mode, bool sending,
                         const ConvertList& convert, const KeepOwn& keep_own);

// Sats as typed: empty gives 0; anything but ASCII digits, or above 1 BSV, gives the refusal text.
std::optional<int64_t> letter_sats(const std::string& text, std::string& refusal);

// The question asked before an e-mail that pays sats goes.
std::string sats_question(int64_t sats);
