/*
 * Sends one inscription, or an amount of one token, and updates the wallet's books once the
 * transaction is out. The destination is resolved first, then the coin is prepared and its body
 * decides between a token send and a whole-inscription send. A SendPlan carries the result from
 * stage to stage: planning fills its outputs and spent origins, the payer adds fee coins, signs
 * and broadcasts, and the bookkeeping reads the same plan. wallet_mutex protects the shared
 * tw_vorn and is released around network stages, so wallet state is checked again once it is
 * retaken. Output order matters throughout, because the books refer to outputs 0 and 1 by index.
 */
#include "ordinals/ordinal_send.h"

#include "ordinals/content_fetch.h"
#include "ordinals/decimal_amounts.h"
#include "ordinals/inscription_locate.h"
#include "ordinals/inscription_names.h"
#include "ordinals/inscription_script.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ord_inbox.h"
#include "ordinals/owned_ordinals.h"
#include "ordinals/register_inscription.h"
#include "wallet/broadcast.h"
#include "wallet/outpoints.h"
#include "wallet/paymail_calls.h"
#include "wallet/payments.h"
#include "wallet/reservations.h"
#include "wallet/spendable.h"
#include "wallet/tw_vorn_session.h"
#include "wallet/tw_vorn_wallet.h"
#include "wallet/tx_build.h"
#include "wallet/tx_sign.h"
#include "wallet/wallet_events.h"
#include "wallet/wallet_lock.h"

#include <algorithm>
#include <cstring>

using nlohmann::json;

namespace {

constexpr char kNeedHd[] = "error: need an HD Vorn wallet.";
constexpr char kListed[] = "error: this inscription is listed in The Bazarine. Cancel the listing first.";
constexpr char kOnDisplay[] = "error: this artwork is on display in the Showloft. Remove it there first.";
constexpr char kTokenListed[] = "error: this token UTXO is listed in The Bazarine. Cancel the listing first.";
constexpr char kNoSpendable[] = "error: this token has no spendable amount.";

// Call with wallet_mutex held, and again after a stretch without it, because the wallet state may
// have changed in between.
bool hd_ready() { return tw_vorn_load_wallet() && tw_vorn.hd; }

// Only these three spellings mean the whole balance. Another one, such as "All", is treated as an
// amount: a token send hands it to normalize_decimal and an inscription send refuses it.
bool is_all(const std::string& amount) { return amount.empty() || amount == "all" || amount == "ALL"; }

Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The inputs carry private keys.
struct CoinList {
    std::vector<TwVornUtxo> coins;
    ~CoinList() {
        for (TwVornUtxo& c : coins) destroy_utxo(c);
    }
};

// Wipes the coin of every lot on each way out, early error returns included, as CoinList does for
// plain coins.
struct LotList {
    std::vector<TokenLot> lots;
    ~LotList() {
        for (TokenLot& lot : lots) destroy_utxo(lot.coin);
    }
};

// What the send moves and to whom, settled before the coins are gathered.
struct SendPlan {
    Hash160 destination{};
    std::string destination_address;
    // Hash of the wallet's own address, where satoshi change goes. Token change does not use it:
    // that output pays the hash from ordinals_hash160.
    Hash160 change{};
    bool token = false;
    Bsv20Fields fields;
    std::string content_type;
    Bytes content;
    std::string name, icon;
    std::string sent_amount;     // token sends
    Bytes sent_body;             // the transfer body of output 0
    bool has_token_change = false;
    Bytes change_body;           // the transfer body of output 1
    // Origins whose coins this send consumes. keep_books hides these and compares them with the
    // avatar, so an origin left out here would still show as owned.
    std::vector<std::string> spent_origins;
    std::vector<TxOutput> outputs;
};

// Signs every input with its own key, or the wallet's current key for a coin without one.
bool sign_all(std::vector<TwVornUtxo>& inputs, const std::vector<TxOutput>& outputs, const Hash160& change) {
    // The midstate is computed once from the full input and output lists and shared by all the
    // signatures, so neither list may change from here until the broadcast.
    const SighashMidstate mid = tx_sighash_midstate(inputs, outputs);
    for (TwVornUtxo& input : inputs) {
        const bool own_key = !input.private_key.empty();
        if (!sign_tx_inputs(input, mid, own_key ? input.hash160 : change, own_key ? input.private_key : tw_vorn.priv,
                            own_key ? input.public_key : tw_vorn.pub))
            return false;
    }
    return true;
}

// Gathers, builds, signs and broadcasts, up to three times. `inscription_inputs` go first.
// `books_txid` is the txid of a send of this wallet whose books are to be kept; empty when nothing
// went, or when another wallet was bound while the broadcast ran.
std::string pay_with_inscriptions(WalletLock& lock, const std::vector<TwVornUtxo>& inscription_inputs,
                                  const std::vector<TxOutput>& outputs, const Hash160& change,
                                  std::string& books_txid) {
    books_txid.clear();
    std::string build_error;
    // Count of the inscription coins at the front of the input list. The builder and
    // mark_inputs_spent both take it to tell these coins from the fee coins behind them, so the
    // order of the two loops below must stay.
    const size_t forced = inscription_inputs.size();
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string error;
        // The refresh can release the lock while it waits on the network, hence the wallet check
        // right after it.
        if (!refresh_stale_addresses(lock, error)) return "error: " + error;
        if (!hd_ready()) return kNeedHd;
        CoinList gathered;
        int64_t total = 0;
        std::string gather_error;
        if (!gather_spendable(gathered.coins, total, gather_error, nullptr, false, &lock)) {
            // An unreadable reservation file must stop the send rather than risk a reserved coin.
            if (!gather_error.empty()) return "error: " + gather_error;
            return "error: need TW sats for the miner fee.";
        }
        CoinList inputs;
        // Copied, not moved: a later attempt needs the same inscription coins with their keys
        // again, while this attempt's list is wiped when it goes out of scope.
        for (const TwVornUtxo& coin : inscription_inputs) {
            inputs.coins.emplace_back();
            copy_utxo(inputs.coins.back(), coin);
        }
        for (TwVornUtxo& coin : gathered.coins) {
            bool duplicate = false;
            // The gathered coins may include an inscription coin that is already an input. A
            // transaction that names the same outpoint twice is invalid, so the second one is
            // dropped.
            for (const TwVornUtxo& ins : inscription_inputs)
                duplicate = duplicate || same_outpoint(coin.txid, coin.vout, ins.txid, ins.vout);
            if (duplicate) continue;
            inputs.coins.emplace_back();
            move_assign_utxo(inputs.coins.back(), coin);
        }
        std::vector<TxOutput> built;
        int64_t fee = 0;
        // A failed build uses up one of the three attempts and starts over with freshly gathered
        // coins. Its text outlives the loop and is reported if no attempt gets through.
        if (!build_multi_output_tx(inputs.coins, built, change, outputs, fee, build_error, forced)) continue;
        if (!sign_all(inputs.coins, built, change)) return "error: signing failed.";
        std::string txid;
        const SendOutcome outcome = broadcast_tx(lock, inputs.coins, built, &change, &txid);
        if (outcome.sent()) {
            // When the wallet changed during the broadcast, the caller still gets the success
            // text, but the empty books_txid keeps it from writing this send into the other
            // wallet's books.
            if (!outcome.wallet_changed) books_txid = outcome.txid;
            return outcome.text;
        }
        // Only a double spend is worth another attempt, since other coins may cure it. Any other
        // refusal ends the send with the broadcast's own text.
        if (outcome.cause != RefusalCause::double_spend) return outcome.text;
        if (!hd_ready()) return kNeedHd;
        // One of the plain coins is spent elsewhere: leave them all out of the next gathering.
        mark_inputs_spent(inputs.coins, forced);
    }
    if (!build_error.empty()) return "error: " + build_error;
    return "error: broadcast failed after retry.";
}

// Fills the name and icon as the transfer body and the books show them.
void pick_name_and_icon(SendPlan& plan, const std::string& origin, const std::string& secondary) {
    const OwnedOrdinal* owned = find_owned_ordinal(origin);
    // The token body's own name wins, then the display name found through `secondary`, then the
    // cached name, then the owned item's. The later sources are asked only while the name is still
    // empty.
    plan.name = plan.fields.name;
    if (plan.name.empty()) plan.name = token_display_name(secondary);
    if (plan.name.empty()) plan.name = read_ord_cache_name(origin);
    if (plan.name.empty() && owned) plan.name = owned->name;
    plan.icon = plan.fields.icon;
    if (plan.icon.empty() && owned) plan.icon = owned->icon;
}

// The token lots of `token_id` among the other owned ordinals, prepared for spending (network work
// with the lock released).
void gather_other_lots(WalletLock& lock, const std::string& origin, const std::string& token_id, LotList& lots) {
    // Origins are copied out first, because owned_ordinals may change while the lock is released
    // for the fetches. The second pass then walks the list afresh and finds the fetched bodies in
    // the cache.
    std::vector<std::string> uncached;
    for (const OwnedOrdinal& item : tw_vorn.owned_ordinals) {
        std::string type;
        Bytes body;
        if (!item.hidden && item.origin != origin && !read_ord_cache(item.origin, type, body))
            uncached.push_back(item.origin);
    }
    lock.unlock();
    for (const std::string& other : uncached) {
        std::string type;
        Bytes body;
        fetch_inscription_content(other, type, body, true);
    }
    lock.lock();
    // Leaves with the lock held and no lots added. The caller makes the same check and reports the
    // error.
    if (!hd_ready()) return;
    std::vector<std::pair<std::string, std::string>> candidates;  // origin, canonical amount
    for (const OwnedOrdinal& item : tw_vorn.owned_ordinals) {
        if (item.hidden || item.origin == origin) continue;
        std::string type;
        Bytes body;
        Bsv20Fields fields;
        if (!read_ord_cache(item.origin, type, body) || !parse_bsv20_fields(body, fields)) continue;
        // A body without an id belongs to the token named by its own origin. An item with origin
        // "ab_0" and no id therefore counts towards token "ab_0", just as a transfer body with id
        // "ab_0" does.
        if ((fields.id.empty() ? item.origin : fields.id) != token_id) continue;
        candidates.emplace_back(item.origin, normalize_decimal(fields.amt));
    }
    lock.unlock();
    for (const auto& [candidate, amount] : candidates) {
        TokenLot lot;
        std::string type, secondary, error;
        Bytes content;
        // A lot that cannot be prepared is skipped without an error, so it is missing from the
        // total that "all" sends and that the amount is checked against.
        if (!prepare_inscription_send(candidate, lot.coin, type, content, secondary, error)) continue;
        lot.origin = candidate;
        lot.amount = amount;
        lots.lots.push_back(std::move(lot));
    }
    lock.lock();
}

// Steps 8.4 to 8.9: the lots that may be spent, the amount, the chosen coins and the outputs.
std::string plan_token_outputs(WalletLock& lock, SendPlan& plan, LotList& lots, const std::string& token_id,
                               const std::string& amount, std::vector<TwVornUtxo>& inputs) {
    lock.unlock();
    for (const TokenLot& lot : lots.lots) drop_stale_listing_reserve(lot.coin.txid, lot.coin.vout);
    lock.lock();
    if (!hd_ready()) return kNeedHd;
    bool any_listed = false, any_displayed = false;
    // These point into lots.lots, so that vector must not grow or shrink until the coins have been
    // copied into the inputs.
    std::vector<TokenLot*> kept;
    for (TokenLot& lot : lots.lots) {
        if (is_listing_reserved(lot.coin.txid, lot.coin.vout)) {
            any_listed = true;
        } else if (is_on_display(lot.coin.txid, lot.coin.vout)) {
            any_displayed = true;
        } else {
            kept.push_back(&lot);
        }
    }
    // With nothing left to spend, a listed lot decides the message before a displayed one. If at
    // least one lot is free, the held-back lots are passed over silently and do not count in the
    // total.
    if (kept.empty()) return any_listed ? kTokenListed : any_displayed ? kOnDisplay : kNoSpendable;
    std::string total = "0";
    for (const TokenLot* lot : kept) total = add_decimal(total, lot->amount);
    if (total.empty() || total == "0") return kNoSpendable;
    std::string wanted = is_all(amount) ? total : normalize_decimal(amount);
    if (wanted.empty() || wanted == "0") return "error: enter how many tokens to send.";
    if (compare_decimal(wanted, total) > 0) return "error: you only have " + total + " of this token.";
    // Largest lots first, so that few inputs cover the amount; equal lots keep their order. With
    // lots of 5, 30 and 10 and 35 wanted, the loop takes 30 and then 10, stops at 40, and leaves 5
    // as token change.
    std::stable_sort(kept.begin(), kept.end(), [](const TokenLot* a, const TokenLot* b) {
        return compare_decimal(normalize_decimal(a->amount), normalize_decimal(b->amount)) > 0;
    });
    std::string sum = "0";
    for (const TokenLot* lot : kept) {
        if (compare_decimal(sum, wanted) >= 0) break;
        sum = add_decimal(sum, lot->amount);
        inputs.emplace_back();
        copy_utxo(inputs.back(), lot->coin);
        plan.spent_origins.push_back(lot->origin);
    }
    const std::string rest = subtract_decimal(sum, wanted);
    plan.sent_amount = wanted;
    plan.sent_body = to_bytes(bsv20_transfer_json(token_id, plan.name, plan.icon, plan.fields, wanted));
    // This must be the first output: keep_books records the recipient's item as txid + "_0". It
    // holds one satoshi, and the token amount stands only in the body.
    plan.outputs.push_back({1, inscription_output_script(plan.destination.data(), "application/bsv-20", plan.sent_body, "", "")});
    // Token units taken in by the inputs but not assigned to an output would be lost to the
    // wallet, so the remainder gets its own transfer body at output 1. An exact match adds no such
    // output.
    if (rest != "0") {
        Hash160 own{};
        std::string error;
        if (!ordinals_hash160(own, error)) return "error: " + error;
        plan.has_token_change = true;
        plan.change_body = to_bytes(bsv20_transfer_json(token_id, plan.name, plan.icon, plan.fields, rest));
        plan.outputs.push_back({1, inscription_output_script(own.data(), "application/bsv-20", plan.change_body, "", "")});
    }
    return {};
}

// Step 12: the books after send `txid` went. Returns with the lock released when the avatar left.
void keep_books(WalletLock& lock, const SendPlan& plan, const std::string& origin, const std::string& txid) {
    bool avatar_cleared = false;
    for (const std::string& spent : plan.spent_origins) {
        // Spent items are hidden, not erased, so the list keeps its length and order.
        if (OwnedOrdinal* owned = find_owned_ordinal(spent)) owned->hidden = true;
        if (!tw_vorn.ord_avatar.empty() && spent == tw_vorn.ord_avatar) {
            tw_vorn.ord_avatar.clear();
            if (!tw_vorn.identity_pub.empty()) paymail_calls().set_avatar("");
            avatar_cleared = true;
        }
    }
    // The trailing 1 is the output index of the token change, which holds because
    // plan_token_outputs adds it directly after the sent output.
    if (plan.has_token_change)
        register_inscription(txid, "application/bsv-20", plan.name, &plan.change_body, plan.icon, 1);
    // A token arrives as a new inscription at output 0 of this transaction, so the recipient's
    // entry names that outpoint. A whole inscription keeps its origin, and its entry carries no
    // amount or body.
    if (plan.token)
        append_ord_inbox(plan.destination.data(), plan.destination_address, txid + "_0", "application/bsv-20",
                         plan.name, plan.icon, plan.sent_amount, &plan.sent_body);
    else
        append_ord_inbox(plan.destination.data(), plan.destination_address, origin, plan.content_type, plan.name,
                         plan.icon, "", nullptr);
    save_wallet();
    if (plan.token)
        emit_text_line("Sent " + plan.sent_amount + " " + (plan.name.empty() ? std::string("tokens") : plan.name) +
                       " to " + plan.destination_address + "\n");
    else
        emit_text_line("Sent inscription\n" + origin + "\nto " + plan.destination_address + "\n");
    if (!avatar_cleared) return;
    // Copied while the lock is held, because the paymail calls below run without it and tw_vorn
    // may change meanwhile.
    const std::string pub = tw_vorn.identity_pub, address = tw_vorn.address;
    const std::string ord_address = paymail_calls().ordinals_address();
    lock.unlock();
    if (pub.empty()) return;
    std::vector<std::string> names;
    paymail_calls().names_for_pubkey(pub, names);
    // Cleared before the names are claimed again, so that the key remembered from the last claim
    // is gone when reclaim_if_changed runs.
    paymail_calls().clear_last_claim_key();
    for (const std::string& name : names) paymail_calls().reclaim_if_changed(name, pub, address, "", ord_address);
}

}  // namespace

std::string bsv20_transfer_json(const std::string& token_id, const std::string& name, const std::string& icon,
                                const Bsv20Fields& fields, const std::string& amount) {
    json body = {{"p", "bsv-20"}, {"op", "transfer"}, {"id", token_id}, {"amt", amount}};
    if (!name.empty()) body["name"] = name;
    if (!icon.empty()) body["icon"] = icon;
    if (!fields.sym.empty()) body["sym"] = fields.sym;
    if (!fields.dec.empty()) body["dec"] = fields.dec;
    // The indent of -1 gives one compact line. The replace handler matters because dump would
    // otherwise throw on a name or icon that is not valid UTF-8.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string send_ordinal(const std::string& origin, const std::string& destination, const std::string& amount,
                         const std::vector<TxOutput>& extra) {
    WalletLock lock(wallet_mutex);
    if (!hd_ready()) return kNeedHd;
    SendPlan plan;
    std::string resolve_error;
    plan.destination_address = paymail_calls().resolve_handle(lock, destination, resolve_error, true);
    // The resolver is handed the lock and may return without it, while everything from here reads
    // tw_vorn.
    if (!lock.owns_lock()) lock.lock();
    if (!hd_ready()) return kNeedHd;
    if (plan.destination_address.empty()) return "error: " + resolve_error;
    if (!base58check_decode(plan.destination_address, plan.destination.data()) ||
        !base58check_decode(tw_vorn.address, plan.change.data()))
        return "error: destination decode failed.";

    lock.unlock();
    LotList lots, own_lot;  // the lists wipe the keys of whatever coins they still hold
    own_lot.lots.emplace_back();
    TokenLot& own = own_lot.lots.front();
    std::string secondary, prepare_error;
    const bool prepared = prepare_inscription_send(origin, own.coin, plan.content_type, plan.content, secondary, prepare_error);
    if (prepared) {
        plan.token = parse_bsv20_fields(plan.content, plan.fields);
    } else {
        // The wallet may hold no coin for `origin` itself and still own lots of that token, as
        // when a token id is given. If its content parses as a token body, the send goes on with
        // the other lots alone and the preparation error is dropped.
        std::string type;
        Bytes body;
        Bsv20Fields fields;
        if (fetch_inscription_content(origin, type, body, true) && parse_bsv20_fields(body, fields)) {
            plan.token = true;
            plan.fields = fields;
            plan.content_type = type;
            plan.content = std::move(body);
            prepare_error.clear();
        }
    }
    lock.lock();
    if (!hd_ready()) return kNeedHd;
    if (!prepared && !plan.token) return "error: " + prepare_error;
    if (prepared && plan.token) {
        lock.unlock();
        drop_stale_listing_reserve(own.coin.txid, own.coin.vout);
        lock.lock();
        if (!hd_ready()) return kNeedHd;
    }
    // An inscription send has just this one coin, so a reservation or display ends it here. Token
    // coins are judged lot by lot in plan_token_outputs, where one held-back lot need not stop the
    // send.
    if (prepared && !plan.token) {
        if (is_listing_reserved(own.coin.txid, own.coin.vout)) return kListed;
        if (is_on_display(own.coin.txid, own.coin.vout)) return kOnDisplay;
    }
    pick_name_and_icon(plan, origin, secondary);

    CoinList inscription_inputs;
    if (plan.token) {
        const std::string token_id = plan.fields.id.empty() ? origin : plan.fields.id;
        if (prepared) {
            own.origin = origin;
            own.amount = normalize_decimal(plan.fields.amt);
            // The wallet's coin for `origin` goes in first, since gather_other_lots leaves that
            // origin out. `own` is moved from here and must not be used as a coin again on the
            // token path.
            lots.lots.push_back(std::move(own));
        }
        gather_other_lots(lock, origin, token_id, lots);
        if (!hd_ready()) return kNeedHd;
        const std::string refused = plan_token_outputs(lock, plan, lots, token_id, amount, inscription_inputs.coins);
        if (!refused.empty()) return refused;
    } else {
        if (!is_all(amount)) return "error: pictures are sent as the whole inscription.";
        // A plain payment script is enough, because the inscription travels with its satoshi. Its
        // coin goes first among the inputs, so ordinal counting carries that coin's first satoshi
        // into this one-satoshi output 0.
        plan.outputs.push_back({1, p2pkh_script(plan.destination.data())});
        inscription_inputs.coins.emplace_back();
        move_assign_utxo(inscription_inputs.coins.back(), own.coin);
        plan.spent_origins.push_back(origin);
    }
    // The caller's outputs come last, so the indices the books rely on stay put: 0 for what is
    // sent, 1 for token change if there is some.
    plan.outputs.insert(plan.outputs.end(), extra.begin(), extra.end());

    std::string books_txid;
    const std::string result =
        pay_with_inscriptions(lock, inscription_inputs.coins, plan.outputs, plan.change, books_txid);
    // Covers a failed send as well as one that went out while the wallet was switched; in both
    // cases the result text already says what happened.
    if (books_txid.empty()) return result;
    keep_books(lock, plan, origin, books_txid);
    return result;
}

std::string tw_vorn_send_ordinal(const std::string& origin, const std::string& destination, const std::string& amount) {
    return send_ordinal(origin, destination, amount, {});
}
