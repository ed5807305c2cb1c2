// The fuzz input as the text a service would have answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string fuzz_text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}
