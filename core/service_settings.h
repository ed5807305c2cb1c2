// Addresses of the services the program talks to. They are configuration values of the build, not
// state-file keys; tests point them at loopback peers before any worker starts, so they are read
// without a lock.
#pragma once

#include <string>

// Host of the maker's house service (also the paymail domain of house handles) and the IPv4 address
// it is pinned to on port 443 instead of being looked up in DNS. Empty until the maker supplies
// them: with no house_host every house route is skipped (no request, no house paymails).
inline std::string house_host;
inline std::string house_ipv4;

// Base addresses of the public chain services; callers append their paths.
inline std::string woc_base = "https://api.whatsonchain.com/v1/bsv/main";
inline std::string arc_base = "https://arc.gorillapool.io";
inline std::string ordinals_base = "https://ordinals.gorillapool.io/api";
inline std::string google_token_url = "https://oauth2.googleapis.com/token";
