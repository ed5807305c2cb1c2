// A second process for the wallet registry tests, sharing their data root through LOCALAPPDATA.
//   registry_peer hold <ms>             takes the registry lock, writes "<root>/peer_holding", waits
//                                       <ms>, writes "<root>/peer_released", releases the lock
//   registry_peer append <prefix> <n>   adds n wallets <prefix>0..<prefix>n-1, each in its own
//                                       read-change-write under the registry lock
#include "core/data_root.h"
#include "wallet/wallet_files.h"
#include "wallet/wallet_registry.h"

#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "hold") {
        const std::string root = data_root();
        lock_wallet_registry();
        write_file_text(root + "/peer_holding", "");
        Sleep(static_cast<DWORD>(std::atoi(argv[2])));
        write_file_text(root + "/peer_released", "");
        unlock_wallet_registry();
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "append") {
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            WalletRegistryLock lock;
            nlohmann::json registry;
            std::string error;
            if (!load_wallet_registry_for_change(registry, error)) return 2;
            registry["wallets"].push_back({{"id", std::string(argv[2]) + std::to_string(i)}, {"name", "peer"}});
            if (!save_wallet_registry(registry)) return 3;
        }
        return 0;
    }
    return 1;
}
