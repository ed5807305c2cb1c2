// The loaded wallet: one process-wide record that the load fills and every wallet, paymail, Skrit
// and ordinal operation reads, with its owned ordinals and Vorn's contact list, the writer of the
// wallet file (`save_wallet`), and the text helpers for recipients.
// Every field of `tw_vorn` is read and written with `wallet_mutex` held (state_mutex first when both
// are needed). The text helpers are pure and may run on any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Five BIP32 indexes m/a/b/c/d/e; an index with the top bit set is hardened.
using KeyPath = std::array<uint32_t, 5>;
constexpr uint32_t hardened_index = 0x80000000u;

// One item of "ord_owned".
struct OwnedOrdinal {
    std::string origin;    // origin outpoint, the inscription's lasting name; items without it are dropped
    std::string txid;      // outpoint recorded for it
    int32_t vout = 0;
    std::string type;
    std::string address;
    std::string name;
    std::string icon;
    std::string amt;
    std::string dec;
    std::string token_id;
    bool hidden = false;   // kept out of the ordinal listing
    bool created = false;  // read as true when the file has no "created"
};

// Strings empty, numbers 0, flags false.
void init_owned_ordinal(OwnedOrdinal& item);
// Releases the strings (and wipes nothing: an ordinal record holds no secret).
void destroy_owned_ordinal(OwnedOrdinal& item);

// One item of Vorn's "contacts": a normalised handle, paymail or address, and a note of at most 80
// bytes of valid UTF-8.
struct WalletContact {
    std::string dest;
    std::string note;
};

struct TwVornSession {
    std::string bound_wallet_id;  // registry wallet this copy of the program is bound to; empty when unbound
    bool hd = false;
    std::string mnemonic;         // secret: the phrase exactly as stored
    bool backup = false;
    std::array<uint32_t, 6> recv{};  // address counters of accounts 0' to 5'
    uint32_t show = 0;               // current receive index, never above recv[1]
    std::string priv;                // secret: 64 hex digits of the current key
    std::string pub;
    std::string address;
    std::string identity;
    std::string identity_pub;
    std::string paymail;
    std::string ord_avatar;
    std::vector<OwnedOrdinal> owned_ordinals;
    std::vector<WalletContact> wallet_contacts;
    int64_t last_balance = -1;

    // Derivation caches (secret), filled by the first derivation after a load, wiped by the load
    // and by the session wipe.
    uint8_t seed[64] = {};
    bool seed_ready = false;
    uint8_t master[64] = {};
    bool master_ready = false;
    // The extended key of the last four-level parent and its compressed public key, so a run over
    // the children of one chain (address discovery) costs one point multiplication per child.
    KeyPath parent_path{};
    uint8_t parent[64] = {};
    uint8_t parent_pub[33] = {};
    bool parent_ready = false;
};

// The loaded wallet. Guarded by `wallet_mutex`.
inline TwVornSession tw_vorn;

// Loaded means a current key and address are both present.
bool tw_vorn_has_key();

// Wipes the seed, master-key and parent caches of `tw_vorn` and clears their flags.
void wipe_derivation_caches();

// Writes `tw_vorn` to the bound wallet's file as a TW-REST1 envelope. Keys of the file that this
// program does not know (written by a newer companion) are kept. False, with no file written, when
// no wallet is bound, when the file on disk is passphrase-locked, when a text is not valid UTF-8 or
// when the envelope write fails. Caller holds `wallet_mutex`.
bool save_wallet();

// Fills `tw_vorn.wallet_contacts` from a parsed wallet file (normalised, empty dests dropped, notes
// cut to 80 bytes on a character boundary). Throws nothing for well-typed input; a "dest" or "note"
// of another type throws nlohmann::json::type_error, which the load catches.
void load_wallet_contacts(const nlohmann::json& wallet);
// Sets "contacts" on the JSON being built when the list is not empty.
void store_wallet_contacts(nlohmann::json& wallet);

// A typed recipient in the one form the program compares: trimmed, leading "@" and "$" removed,
// lower-cased unless it looks like a P2PKH address (longer than 25 characters, first "1"), and cut to
// the bare handle when it is a paymail at the house domain.
std::string normalize_handle(const std::string& text);
