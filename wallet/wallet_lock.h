// The lock of the loaded wallet: its keys and identity, its coin state (coin cache, pending change,
// locally spent outpoints) and the ordinal rows and inscription index. Recursive, because wallet
// operations call one another with it held. Lock order: state_mutex, then wallet_mutex, then the
// registry or paymail-registry locks; never state_mutex while this one is held.
#pragma once

#include <mutex>

inline std::recursive_mutex wallet_mutex;
// A held wallet_mutex that a callee may release around a network call or a wait.
using WalletLock = std::unique_lock<std::recursive_mutex>;
