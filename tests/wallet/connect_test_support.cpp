/*
 * Builds the data root that the connect tests share: two HD wallet files, a registry listing both
 * with w1 active, and app mode. The constructor resets the globals first and calls
 * init_wallet_registry last, once the files are on disk.
 */
#include "wallet/connect_test_support.h"

#include "support/test_data.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_registry.h"

void put_hd_wallet(const std::string& id, const std::string& phrase, const std::string& paymail) {
    nlohmann::json doc = {{"mnemonic", phrase}, {"recv", {0, 2, 0, 0, 0, 0}}, {"show", 0}, {"version", 2}};
    // The paymail key is left out when empty, so the file has no such field.
    if (!paymail.empty()) doc["paymail"] = paymail;
    put_file(wallet_file_path(id), doc.dump(2));
}

TwoWalletApp::TwoWalletApp() : paths(read_test_json("wallet/hd_fixed_paths.json")) {
    reset_wallet_globals();
    put_hd_wallet("w1", paths["mnemonic"].get<std::string>());
    put_hd_wallet("w2", second_phrase);
    nlohmann::json registry = {{"active", "w1"},
                               {"wallets", {{{"id", "w1"}, {"name", "First"}}, {{"id", "w2"}, {"name", "Second"}}}}};
    put_file(data.root + "/wallets.json", registry.dump(2) + "\n");
    init_wallet_registry("C:\\Apps\\Quillet", "Quillet Mail");
}

TwoWalletApp::~TwoWalletApp() { reset_wallet_globals(); }

std::string TwoWalletApp::fixture(const std::string& path, const char* field) const {
    for (const auto& row : paths["paths"])
        if (row["path"] == path) return row[field].get<std::string>();
    // An unknown path gives an empty string, not a failure.
    return {};
}
