// Reading files under tests/data.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Bytes of tests/data/<relative>; empty when missing.
std::string read_test_file(const std::string& relative);
// The JSON of tests/data/<relative>; a discarded value when missing or broken.
nlohmann::json read_test_json(const std::string& relative);
