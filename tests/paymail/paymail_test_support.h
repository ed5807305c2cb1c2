// Shared pieces of the paymail tests: a private data root with the legacy registry folder inside
// it, the loaded-wallet identity, and the house service pointed at the scripted peer.
#pragma once

#include "support/test_peers.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>

#include <string>

// Valid P2PKH addresses (hash160 of zeros, the genesis output, and one more).
inline const std::string kAddrZero = "1111111111111111111114oLvT2";
inline const std::string kAddrGenesis = "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa";
inline const std::string kAddrOther = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";

// A 66-digit identity key that only this test case uses, upper-case when asked.
std::string test_identity_key(bool upper = false);

// Marks the wallet as loaded with the given identity key (and a current key and address).
void load_test_identity(const std::string& identity_pub, bool hd = true);

// A test case with a private data root and legacy folder, a fresh registry state and no wallet.
class RegistryTest : public testing::Test {
  protected:
    ScopedDataRoot data;
    std::string path;    // the registry file
    std::string legacy;  // the legacy registry file (not written)
    void SetUp() override;
    void TearDown() override;
    std::string file() const { return get_file(path); }
};

// Points the house at the scripted peer's pinned listener and its loopback endpoint at the peer's
// own port for the life of the object.
struct HouseAtPeer {
    std::string host, ip;
    int port;
    HouseAtPeer();
    ~HouseAtPeer();
};

#define QM_REQUIRE_HOUSE()                                                                  \
    do {                                                                                    \
        QM_REQUIRE_PEERS();                                                                 \
        if (test_peers().house_ip.empty()) GTEST_SKIP() << "no pinned house listener";      \
    } while (0)
