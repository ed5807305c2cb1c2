/*
 * Queries Windows DNS for a domain's SRV records, copies them into SrvRecord values and leaves the
 * choice to pick_bsvalias_srv_target. A failure at any step gives an empty text, on which
 * resolve_paymail_destination asks the paymail domain itself.
 */
#include "paymail/bsvalias.h"

#include <windows.h>
#include <windns.h>

namespace {

using DnsQueryA = DNS_STATUS(WINAPI*)(PCSTR, WORD, DWORD, PIP4_ARRAY, PDNS_RECORDA*, PVOID*);
using DnsRecordListFreeFn = VOID(WINAPI*)(PDNS_RECORDA, DNS_FREE_TYPE);

}  // namespace

std::string bsvalias_srv_lookup(const std::string& domain) {
    // The resolver library is loaded per call, so the program does not import it at start-up.
    HMODULE dns = LoadLibraryA("dnsapi.dll");
    if (!dns) return {};
    auto query = reinterpret_cast<DnsQueryA>(reinterpret_cast<void*>(GetProcAddress(dns, "DnsQuery_A")));
    auto list_free =
        reinterpret_cast<DnsRecordListFreeFn>(reinterpret_cast<void*>(GetProcAddress(dns, "DnsRecordListFree")));
    std::string answer;
    // Both functions are required before querying, since records could not be released without the
    // second.
    if (query && list_free) {
        PDNS_RECORDA records = nullptr;
        const std::string name = "_bsvalias._tcp." + domain;
        if (query(name.c_str(), DNS_TYPE_SRV, DNS_QUERY_STANDARD, nullptr, &records, nullptr) == 0) {
            std::vector<SrvRecord> found;
            for (PDNS_RECORDA r = records; r; r = r->pNext) {
                SrvRecord item;
                item.type = r->wType;
                // Data is a union, so its SRV members are read only for this type. Other records
                // keep has_target false and are skipped by the picker.
                if (r->wType == DNS_TYPE_SRV) {
                    item.has_target = r->Data.SRV.pNameTarget != nullptr;
                    if (item.has_target) item.target = r->Data.SRV.pNameTarget;
                    item.priority = r->Data.SRV.wPriority;
                    item.weight = r->Data.SRV.wWeight;
                    item.port = r->Data.SRV.wPort;
                }
                found.push_back(std::move(item));
            }
            answer = pick_bsvalias_srv_target(found);
        }
        // The targets were copied into strings, so the list can go. It must go before FreeLibrary,
        // which may unload the code behind list_free.
        if (records) list_free(records, DnsFreeRecordList);
    }
    FreeLibrary(dns);
    return answer;
}
