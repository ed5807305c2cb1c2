// Temporary stand-ins of the ordinal inbox until its real bodies land: no inbox is merged or read.
#include "ordinals/ord_inbox.h"

void merge_ord_inbox() {}
void ord_watch_addresses(std::vector<std::string>& addresses) { addresses.clear(); }
void inbox_txids_for_addresses(const std::vector<std::string>&, std::vector<std::string>&,
                               std::unordered_set<std::string>&) {}
void inbox_txids_all(std::vector<std::string>&, std::unordered_set<std::string>&) {}
