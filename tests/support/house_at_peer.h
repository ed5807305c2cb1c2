// Points the house service settings at the scripted peer's pinned listener for the life of the
// object, and puts the earlier ones back after.
#pragma once

#include "core/service_settings.h"
#include "support/test_peers.h"

#include <string>

struct HouseAtPeer {
    std::string host = house_host, ip = house_ipv4;
    HouseAtPeer() {
        house_host = test_peers().house_host;
        house_ipv4 = test_peers().house_ip;
    }
    ~HouseAtPeer() {
        house_host = host;
        house_ipv4 = ip;
    }
    HouseAtPeer(const HouseAtPeer&) = delete;
    HouseAtPeer& operator=(const HouseAtPeer&) = delete;
};
