#include "letters/explorer_readers.h"

#include "core/service_settings.h"
#include "letters/explorer_json.h"
#include "letters/letters_test_hooks.h"
#include "mail/web_get.h"
#include "wallet/outpoints.h"

namespace {

// Entries examined from the end of each history answer.
constexpr size_t kHistoryTail = 40;

WebReply explorer_get(const std::string& path) { return web_get_reply(woc_base + path, false, explorer_reply_limit); }

}  // namespace

bool woc_address_history(const std::string& address, std::vector<std::string>& txids) {
    txids.clear();
    bool read = false;
    for (const char* suffix : {"/unconfirmed/history", "/confirmed/history"}) {
        WebReply reply = explorer_get("/address/" + address + suffix);
        if (!reply.answered) continue;
        std::vector<std::string> listed;
        if (!read_history_answer(reply.body, listed)) continue;
        read = true;
        size_t examined = 0;
        for (size_t i = listed.size(); i-- > 0 && examined < kHistoryTail; ++examined)
            if (!contains_string(txids, listed[i])) txids.push_back(listed[i]);
    }
    return read;
}

bool woc_read_tx(const std::string& address, const std::string& txid, int64_t& sats, bool& found) {
    sats = 0;
    found = false;
    // The txid may come from a sender's payment note; it goes into the request path only as hex.
    if (!is_hex64(txid)) return false;
    WebReply reply = explorer_get("/tx/hash/" + txid);
    if (!reply.answered) return false;
    return read_tx_answer(reply.body, address, sats, found);
}

bool woc_tx_exists(const std::string& txid) {
    if (!is_hex64(txid)) return false;  // no transaction has such an id
    WebReply reply = explorer_get("/tx/hash/" + txid);
    return tx_exists_answer(reply.answered, reply.status, reply.body);
}
