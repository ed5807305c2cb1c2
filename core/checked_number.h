// Range-checked conversion of a JSON number read from a file or a reply into a C++ number. The
// JSON library converts with a plain cast, which is undefined behaviour when the value does not fit
// (1e30 into an int64_t) and wraps silently for integers (-1 into a uint64_t); every reader of a
// number that decides something goes through here instead and treats a value out of range as a bad
// value of its own file or reply. Fractions are cut off towards zero, as the library does.
// No state; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

// True with the value in `out` when `value` is a JSON number that fits T (an integer type, or float
// or double for a finite value within T's range). False, `out` untouched, for anything else.
template <class T>
    requires(std::is_arithmetic_v<T> && !std::same_as<T, bool>)
bool json_number_as(const nlohmann::json& value, T& out) {
    auto take = [&out](auto n) {
        if constexpr (std::is_integral_v<T>) {
            if (!std::in_range<T>(n)) return false;
        }
        out = static_cast<T>(n);
        return true;
    };
    if (value.is_number_unsigned()) return take(value.get<uint64_t>());
    if (value.is_number_integer()) return take(value.get<int64_t>());
    if (!value.is_number_float()) return false;
    const double d = value.get<double>();
    if (!std::isfinite(d)) return false;
    if constexpr (std::is_integral_v<T>) {
        const double t = std::trunc(d);
        // min() of a signed type is -2^digits and the bound above is 2^digits: both exact doubles
        if (t < static_cast<double>(std::numeric_limits<T>::min()) ||
            t >= std::ldexp(1.0, std::numeric_limits<T>::digits))
            return false;
        out = static_cast<T>(t);
    } else {
        if (std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) return false;
        out = static_cast<T>(d);
    }
    return true;
}

// The member `key` of `obj` when it is a number that fits T; `fallback` when it is absent or of
// another type, or does not fit. `bad` (when given) is set true for a present member that is not a
// fitting number.
template <class T>
T json_member_number(const nlohmann::json& obj, const char* key, T fallback, bool* bad = nullptr) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    T out{};
    if (json_number_as(*it, out)) return out;
    if (bad) *bad = true;
    return fallback;
}
