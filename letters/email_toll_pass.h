// The e-mail toll pass: the last stage of every mail check but the Sent listing. It decides for each
// e-mail letter of the check's list whether it is held until its sender pays: starts the wall,
// numbers held letters and asks each its own amount, sends the automatic held replies, reads the
// payments that reached the toll address and releases a held letter for exactly one payment of its
// amount, holds a letter again whose payment vanished, and caps the list. Each payment releases at
// most one letter, and a bypass (from self, an answer to us, the whitelist) holds only for a sender
// the mailbox authenticated. Runs on the mail check's worker over the run's own copies; takes
// wallet_mutex once (for the toll address) without state_mutex, and state_mutex briefly for each
// payment number.
#pragma once

#include "core/letter.h"
#include "mail/mail_check.h"

#include <cstdint>
#include <string>
#include <vector>

// What one pass reads besides the list and the record.
struct TollPassInputs {
    bool toll_on = false;              // `auto` and `mail_wall` both on
    int64_t minimum = 0;               // M
    std::string user;                  // the mailbox user, lower case
    std::string reply_text;
    std::string pay_as;
    MailSettings settings;
    std::vector<std::string> allow_list;
    uint64_t new_seen_uid = 0;
    uint64_t old_seen_uid = 0;
    std::string toll_address;          // T; empty without a ready HD wallet
    // Txids that already released a stored letter anywhere (any list, any release path): never
    // credited again. The list's own `paid` txids count as well.
    std::vector<std::string> credited;
};

// The explorer and wallet calls of a pass; the defaults are the real ones (letters/explorer_readers.h,
// wallet/balances.h). The benchmark swaps in instant local ones.
struct TollPassReaders {
    bool (*address_history)(const std::string& address, std::vector<std::string>& txids);
    bool (*read_tx)(const std::string& address, const std::string& txid, int64_t& sats, bool& found);
    bool (*tx_exists)(const std::string& txid);
    // Whether an automatic reply may go out; false keeps the pass off the network for replies.
    bool send_replies;
};
TollPassReaders default_toll_pass_readers();

// The most txids toll_seen keeps.
inline constexpr size_t kTollSeenKept = 300;

// The pass over `letters` and `record` with the given inputs.
void email_toll_pass(const TollPassInputs& inputs, const TollPassReaders& readers, std::vector<Letter>& letters,
                     MailCheckResult& record);

// The toll address of the bound wallet (m/44'/236'/3'/0/0), empty when no HD wallet is ready.
std::string email_toll_address();

// The mail check's hook (install_mail_toll_pass): the inputs from the job, the toll address from the
// wallet, the credited txids of every stored letter (state_mutex briefly), then email_toll_pass with
// the real readers.
void run_email_toll_pass(const MailCheckJob& job, uint64_t old_seen_uid, uint64_t new_seen_uid,
                         std::vector<Letter>& letters, MailCheckResult& record);
