#include "core/state_scan.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace {

enum class Kind { root, accounts, account, other };

struct Frame {
    bool object = false;
    Kind kind = Kind::other;
    bool want_key = false;  // object: the next string is a key
    size_t commas = 0;      // array: elements before the one being read
    std::string key;        // root or account object: the last key read
};

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

class Scanner {
public:
    explicit Scanner(ScannedState& out) : out_(out) {}

    bool feed(const char* p, size_t n, uint64_t base) {
        const char* end = p + n;
        block_ = p;
        base_ = base;
        while (p < end) {
            if (skipping_) {
                p = skip(p, end);
                continue;
            }
            const char c = *p;
            const uint64_t at = base_ + static_cast<uint64_t>(p - block_);
            ++p;
            if (in_string_) {
                out_.small += c;
                if (escape_) {
                    escape_ = false;
                    if (capturing_) bad_key_ = true;  // a key spelt with escapes: read the whole file instead
                } else if (c == '\\') {
                    escape_ = true;
                } else if (c == '"') {
                    in_string_ = false;
                    if (capturing_) {
                        capturing_ = false;
                        on_key();
                    }
                } else if (capturing_) {
                    key_ += c;
                }
                continue;
            }
            if (c == '[' && starts_letter_list()) {
                out_.small += "[]";
                start_skip(at);
                continue;
            }
            out_.small += c;
            if (is_space(c)) continue;
            switch (c) {
            case '"':
                in_string_ = true;
                if (!frames_.empty() && frames_.back().object && frames_.back().want_key) {
                    frames_.back().want_key = false;
                    capturing_ = frames_.back().kind != Kind::other;
                    key_.clear();
                }
                break;
            case '{':
            case '[':
                open(c == '{');
                break;
            case '}':
            case ']':
                if (frames_.empty() || frames_.back().object != (c == '}')) return false;
                frames_.pop_back();
                break;
            case ',':
                if (!frames_.empty()) {
                    if (frames_.back().object) frames_.back().want_key = true;
                    else ++frames_.back().commas;
                }
                break;
            default:
                break;
            }
        }
        return !bad_key_ && !broken_;
    }

    bool finish() {
        if (skipping_ || in_string_ || !frames_.empty() || bad_key_ || broken_) return false;
        for (auto& kept : spans_) out_.spans.push_back(std::move(kept.second));
        return true;
    }

private:
    // A root key or an account key just ended. A repeated "letters" drops what the earlier one gave.
    void on_key() {
        Frame& f = frames_.back();
        f.key = key_;
        if (key_ != "letters") return;
        if (f.kind == Kind::root) spans_.erase(kRootSlot);
        if (f.kind == Kind::account) spans_.erase(account_element_);
    }

    bool starts_letter_list() const {
        if (frames_.empty() || !frames_.back().object || frames_.back().want_key) return false;
        const Frame& f = frames_.back();
        return (f.kind == Kind::root || f.kind == Kind::account) && f.key == "letters";
    }

    void open(bool object) {
        Frame f;
        f.object = object;
        if (frames_.empty()) {
            if (object) f.kind = Kind::root;
        } else {
            const Frame& parent = frames_.back();
            if (!object && parent.object && parent.kind == Kind::root && parent.key == "accounts")
                f.kind = Kind::accounts;
            if (object && !parent.object && parent.kind == Kind::accounts) {
                f.kind = Kind::account;
                account_element_ = parent.commas;
            }
        }
        f.want_key = object;
        frames_.push_back(std::move(f));
    }

    void start_skip(uint64_t at) {
        const Frame& f = frames_.back();
        const size_t slot = f.kind == Kind::root ? kRootSlot : account_element_;
        LetterSpan& span = spans_[slot];
        span = LetterSpan();
        span.root = f.kind == Kind::root;
        span.element = f.kind == Kind::root ? 0 : account_element_;
        current_ = &span;
        skipping_ = true;
        depth_ = 1;
        element_open_ = false;
        comma_before_ = false;
        last_byte_ = at;
    }

    // Walks one letter list without copying it: the offsets where its elements begin and end.
    const char* skip(const char* p, const char* end) {
        while (p < end) {
            const char c = *p;
            const uint64_t at = base_ + static_cast<uint64_t>(p - block_);
            ++p;
            if (in_string_) {
                if (escape_) {
                    escape_ = false;
                    continue;
                }
                // Letter bodies are long strings: jump to the next quote and count the backslashes
                // before it to tell an escaped one from the end.
                const char* from = p - 1;
                const char* quote = static_cast<const char*>(std::memchr(from, '"', static_cast<size_t>(end - from)));
                const char* stop = quote ? quote : end;
                size_t backslashes = 0;
                while (stop - backslashes > from && stop[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\')
                    ++backslashes;
                if (!quote) {
                    escape_ = backslashes % 2 == 1;  // the block ends inside an escape
                    return end;
                }
                p = quote + 1;
                if (backslashes % 2 == 0) {
                    in_string_ = false;
                    last_byte_ = base_ + static_cast<uint64_t>(quote - block_);
                }
                continue;
            }
            if (is_space(c)) continue;
            if (depth_ == 1 && (c == ',' || c == ']')) {
                // A comma with no element before it, or none after it: not JSON, which the
                // ordinary reader says; the parts, read apart, would not see it.
                if (c == ',' ? !element_open_ : comma_before_) {
                    broken_ = true;
                    return end;
                }
                if (element_open_) current_->ends.push_back(last_byte_ + 1);
                element_open_ = false;
                comma_before_ = c == ',';
                if (c == ']') {
                    skipping_ = false;
                    return p;
                }
                continue;
            }
            if (depth_ == 1 && !element_open_) {
                current_->starts.push_back(at);
                element_open_ = true;
                comma_before_ = false;
            }
            last_byte_ = at;
            if (c == '"') in_string_ = true;
            else if (c == '[' || c == '{') ++depth_;
            else if (c == ']' || c == '}') --depth_;
        }
        return p;
    }

    static constexpr size_t kRootSlot = static_cast<size_t>(-1);
    ScannedState& out_;
    const char* block_ = nullptr;  // the block being fed, which starts at file offset base_
    uint64_t base_ = 0;
    std::vector<Frame> frames_;
    std::map<size_t, LetterSpan> spans_;  // by account element, the root list last
    LetterSpan* current_ = nullptr;
    size_t account_element_ = 0;
    bool in_string_ = false, escape_ = false, capturing_ = false, bad_key_ = false;
    bool skipping_ = false, element_open_ = false;
    bool comma_before_ = false;  // in a list: the last thing read at its level was a comma
    bool broken_ = false;        // a list's commas are not JSON
    int depth_ = 0;
    uint64_t last_byte_ = 0;
    std::string key_;
};

}  // namespace

bool scan_state_file(const std::string& path, ScannedState& out) {
    out = ScannedState();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    Scanner scan(out);
    std::vector<char> block(1 << 20);
    uint64_t offset = 0;
    bool ok = true;
    for (size_t n; ok && (n = std::fread(block.data(), 1, block.size(), f)) > 0; offset += n) {
        ok = scan.feed(block.data(), n, offset);
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    out.size = offset;
    if (!ok || !scan.finish()) {
        out = ScannedState();
        return false;
    }
    return true;
}
