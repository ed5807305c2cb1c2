// A fast writer of JSON text in the state file's form: exactly the bytes the JSON library's
// dump(2, ' ', false, replace) gives, without its per-byte loop for long strings (letter bodies run
// to 200,000 bytes each). No state; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Appends `value` as the library's dump(2) writes it when it stands `indent` spaces deep (the first
// line carries no indent of its own): the form the fast writer below must match, and what it falls
// back on for a string of invalid UTF-8 (written as U+FFFD).
void append_json_by_library(std::string& out, const nlohmann::json& value, unsigned indent);

// Writes one object member by member into `out`, as append_json writes it `indent` spaces deep. The
// members are kept until finish(), which writes them in ascending byte order of their keys, as the
// library's objects hold them, so a caller may add them in any order. Keys are plain ASCII, at most 256 of them;
// a string value is referred to, not copied, and must live until finish().
class JsonObjectWriter {
public:
    JsonObjectWriter(std::string& out, unsigned indent) : out_(out), indent_(indent) {}
    // A text that is not valid UTF-8 is written as `repair` makes it (valid UTF-8), or without one as
    // the library writes it (each bad byte U+FFFD).
    using Repair = std::string (*)(std::string_view);
    void add(const char* key, const std::string& value, Repair repair = nullptr) {
        members_.push_back({key, Kind::text, &value, repair, 0, 0});
    }
    void add(const char* key, bool value) { members_.push_back({key, Kind::flag, nullptr, nullptr, value ? 1 : 0, 0}); }
    void add(const char* key, int64_t value) { members_.push_back({key, Kind::signed_number, nullptr, nullptr, value, 0}); }
    void add(const char* key, uint64_t value) {
        members_.push_back({key, Kind::unsigned_number, nullptr, nullptr, 0, value});
    }
    void finish();
    // finish for a caller that adds the same keys in the same order every time: `order` is the
    // ascending order as positions in that order (key_order gives it), so nothing is sorted here.
    void finish(const std::vector<unsigned char>& order);
    // The ascending order of the keys added so far, for finish(order); adds nothing to `out`.
    std::vector<unsigned char> key_order() const;

private:
    enum class Kind { text, flag, signed_number, unsigned_number };
    struct Member {
        const char* key;
        Kind kind;
        const std::string* text;
        Repair repair;
        int64_t number;
        uint64_t unsigned_number;
    };
    void write_member(const Member& m, bool first);
    std::string& out_;
    unsigned indent_;
    std::vector<Member> members_;
};
