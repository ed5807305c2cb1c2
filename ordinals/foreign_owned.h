// Names of the ordinals that the other wallets under the data root own (their "ord_owned"
// lists), carried into the content cache's name files so that an inscription reaching this wallet
// without a name still gets one. Only the names are taken: every decrypted or plain wallet document
// is wiped as soon as they are read, and nothing else of it is kept.
// Runs on the listing's worker with wallet_mutex held; list_wallets takes the registry lock itself.
// Every failure skips the file or folder concerned; nothing is reported.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// data_root() + "/parked".
std::string parked_folder_path();

// The other registered wallets, the "tarrowick_vorn.detached*" files of the data root and the
// ".json" files of "parked", in that order.
void collect_foreign_owned();

// Caches the cleaned "name" of each "ord_owned" item under its "origin" unless a name is cached.
void harvest_owned_names(const nlohmann::json& wallet);
