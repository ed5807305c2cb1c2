// The Google token endpoint pointed at a scripted route of the HTTPS peer for one test.
#pragma once

#include "core/service_settings.h"
#include "support/test_peers.h"

#include <nlohmann/json.hpp>

#include <string>

struct TokenEndpoint {
    std::string saved = google_token_url;
    std::string path = scripted::unique_path("token");
    explicit TokenEndpoint(const nlohmann::json& replies) {
        scripted::route("POST", path, replies);
        google_token_url = scripted::https_url(path);
    }
    ~TokenEndpoint() { google_token_url = saved; }
    nlohmann::json requests() const { return scripted::requests(path); }
};
