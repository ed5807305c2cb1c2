// Keyed reads of state-file objects with the JSON library's value(key, default) rule: an absent key
// gives the default, a present key converts (a number may be any JSON number, fractions cut off) or
// is of the wrong type; a number that does not fit the target type is a bad value like a wrong type
// (json_number_as), never a wrapped or undefined conversion. Strict reads (faults null) let the library's type error escape to the caller;
// tolerant reads keep the default for that key and count the fault, so one bad value loses nothing
// else. No state; any thread.
#pragma once

#include "core/checked_number.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// What a tolerant read skipped: how many values, and where the first one was.
struct ReadFaults {
    int count = 0;
    std::string first;  // key of the first value skipped
    void note(const std::string& where) {
        if (count++ == 0) first = where;
    }
};

template <class T>
T read_key_strict(const nlohmann::json& obj, const char* key, T fallback) {
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        if (obj.is_object()) {
            auto it = obj.find(key);
            if (it != obj.end() && it->is_number()) {
                T out{};
                if (json_number_as(*it, out)) return out;
                throw nlohmann::json::out_of_range::create(406, std::string("number out of range at ") + key, nullptr);
            }
        }
    }
    return obj.value(key, fallback);
}

template <class T>
T read_key(const nlohmann::json& obj, const char* key, T fallback, ReadFaults* faults) {
    if (!faults) return read_key_strict<T>(obj, key, fallback);
    try {
        return read_key_strict<T>(obj, key, fallback);
    } catch (const nlohmann::json::exception&) {
        faults->note(key);
        return fallback;
    }
}

inline std::string read_string(const nlohmann::json& obj, const char* key, ReadFaults* faults) {
    return read_key<std::string>(obj, key, std::string(), faults);
}

// `value("ts", fallback)` as a signed 64-bit integer; throws "cannot use value() with ..." on a value
// that is not an object. Used by the reply log and the Skrit inbox reader.
inline int64_t json_value_ts(const nlohmann::json& obj, int64_t fallback) {
    return read_key_strict<int64_t>(obj, "ts", fallback);
}
// `value("capabilities", fallback)` as a JSON value; used by the paymail resolvers.
inline nlohmann::json json_value_capabilities(const nlohmann::json& obj, nlohmann::json fallback) {
    return obj.value("capabilities", std::move(fallback));
}
// `value("tollAddress", fallback)` as a string; used by the paymail resolvers and record reader.
inline std::string json_value_toll_address(const nlohmann::json& obj, const std::string& fallback) {
    return obj.value("tollAddress", fallback);
}

// A string member moved out of `obj` (which the caller is about to discard): absent gives "", a
// string is taken without a copy, anything else is a fault as for read_key.
inline std::string take_string(nlohmann::json& obj, const char* key, ReadFaults* faults) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::string();
    if (it->is_string()) return std::move(it->get_ref<std::string&>());
    return read_key<std::string>(obj, key, std::string(), faults);
}
