#include "core/state_parse.h"

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <vector>

using nlohmann::json;

namespace {

// Builds one JSON value from parser events, the way the library's own tree parser does (a repeated
// key replaces the earlier value).
class TreeBuilder {
public:
    explicit TreeBuilder(json* root = nullptr) : root_(root) {}

    void start(json&& container) { stack_.push_back(add(std::move(container))); }
    void end() { stack_.pop_back(); }
    void key(const std::string& k) { slot_ = &(*stack_.back())[k]; }
    void value(json&& v) { add(std::move(v)); }
    // The container being filled; only while one is open.
    json& top() { return *stack_.back(); }

private:
    json* add(json&& v) {
        if (stack_.empty()) {
            *root_ = std::move(v);
            return root_;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            auto& items = parent.get_ref<json::array_t&>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }

    json* root_;
    json* slot_ = nullptr;
    std::vector<json*> stack_;
};

// Parser events for the state file: letter objects at the three known places are built on their own
// and turned into records at once; the rest goes into the document tree.
class StateSax {
public:
    StateSax(json& doc, StateLetters& out, ReadFaults* faults) : doc_(&doc), out_(out), faults_(faults) {}

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool v) { return scalar(json(v)); }
    bool number_integer(json::number_integer_t v) { return scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(json(v)); }
    bool number_float(json::number_float_t v, const std::string&) { return scalar(json(v)); }
    bool string(std::string& v) { return scalar(json(v)); }
    bool binary(json::binary_t& v) { return scalar(json(json::binary_t(v))); }

    bool start_object(std::size_t) { return start(json::object()); }
    bool start_array(std::size_t) { return start(json::array()); }

    bool end_object() { return end(); }
    bool end_array() { return end(); }

    bool key(std::string& k) {
        if (element_depth_ > 0) {
            element_.key(k);
            return true;
        }
        key_ = k;
        const Open& here = frames_.back();
        // A repeated key replaces what the earlier one gave.
        if (here.kind == Frame::root && k == "letters") out_.letters.clear();
        if (here.kind == Frame::root && k == "skrit") out_.skrit.clear();
        if (here.kind == Frame::account && k == "letters") out_.by_account.erase(here.index);
        doc_.key(k);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    enum class Frame { root, accounts, account, letters, other };
    struct Open {
        Frame kind;
        std::vector<Letter>* into;  // letters: where its objects go (null: checked, then dropped)
        size_t index;               // account: its place in the accounts array
    };

    // An element of a letter list is built on its own; an object becomes a record when it closes,
    // anything else is dropped.
    bool in_letter_list() const { return !frames_.empty() && frames_.back().kind == Frame::letters; }

    bool start(json&& container) {
        if (element_depth_ > 0) {
            ++element_depth_;
            element_.start(std::move(container));
            return true;
        }
        if (in_letter_list()) {
            element_json_ = json();
            element_ = TreeBuilder(&element_json_);
            element_depth_ = 1;
            element_.start(std::move(container));
            return true;
        }
        Open open{Frame::other, nullptr, 0};
        if (!frames_.empty()) {
            const Open& parent = frames_.back();
            const bool object = container.is_object();
            if (object && parent.kind == Frame::accounts) {
                open = {Frame::account, nullptr, doc_.top().size()};
                accounts_seen_ = true;
            }
            // With an account in the file the active account's letters replace the root list at load,
            // so its letters are checked (a bad value still counts) but not kept.
            if (!object && parent.kind == Frame::root && key_ == "letters")
                open = {Frame::letters, accounts_seen_ ? nullptr : &out_.letters, 0};
            if (!object && parent.kind == Frame::root && key_ == "skrit") open = {Frame::letters, &out_.skrit, 0};
            if (!object && parent.kind == Frame::root && key_ == "accounts") open.kind = Frame::accounts;
            if (!object && parent.kind == Frame::account && key_ == "letters")
                open = {Frame::letters, &out_.by_account[parent.index], 0};
        } else if (container.is_object()) {
            open.kind = Frame::root;
        }
        doc_.start(std::move(container));
        frames_.push_back(open);
        return true;
    }

    bool end() {
        if (element_depth_ > 0) {
            element_.end();
            if (--element_depth_ == 0 && element_json_.is_object()) {
                Letter l = letter_from_json(std::move(element_json_), faults_);
                if (std::vector<Letter>* into = frames_.back().into) into->push_back(std::move(l));
                else out_.root_letters_skipped = true;
            }
            return true;
        }
        doc_.end();
        frames_.pop_back();
        return true;
    }

    bool scalar(json&& v) {
        if (element_depth_ > 0) element_.value(std::move(v));
        else if (!in_letter_list()) doc_.value(std::move(v));
        return true;
    }

    TreeBuilder doc_;
    StateLetters& out_;
    ReadFaults* faults_;
    std::vector<Open> frames_;
    std::string key_;  // the last key outside a letter-list element
    TreeBuilder element_;
    json element_json_;
    int element_depth_ = 0;  // open containers of the letter-list element being built
    bool accounts_seen_ = false;  // an object element of the root "accounts" has begun
};

// The file's bytes one block at a time, for the parser's input iterator.
class FileBlocks {
public:
    explicit FileBlocks(std::FILE* f) : f_(f), block_(1 << 20) {}
    // True when a byte is there to read (reading the next block when this one is used up).
    bool more() {
        if (at_ < size_) return true;
        if (!f_) return false;
        size_ = std::fread(block_.data(), 1, block_.size(), f_);
        at_ = 0;
        if (size_ == 0) {
            failed_ = std::ferror(f_) != 0;
            f_ = nullptr;
        }
        return size_ != 0;
    }
    char peek() const { return block_[at_]; }
    void next() { ++at_; }
    bool failed() const { return failed_; }

private:
    std::FILE* f_;
    std::vector<char> block_;
    size_t at_ = 0, size_ = 0;
    bool failed_ = false;
};

// An input iterator over FileBlocks; the default one is the end.
struct FileByte {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    FileBlocks* blocks = nullptr;

    char operator*() const { return blocks->peek(); }
    FileByte& operator++() {
        blocks->next();
        return *this;
    }
    FileByte operator++(int) {
        FileByte was = *this;
        blocks->next();
        return was;
    }
    bool at_end() const { return !blocks || !blocks->more(); }
    bool operator==(const FileByte& o) const { return at_end() == o.at_end(); }
    bool operator!=(const FileByte& o) const { return !(*this == o); }
};

}  // namespace

json parse_state_document(const std::string& text, StateLetters& letters, ReadFaults* faults) {
    letters = StateLetters();
    json doc;
    StateSax sax(doc, letters, faults);
    if (!json::sax_parse(text, &sax)) {
        letters = StateLetters();
        return json(json::value_t::discarded);
    }
    return doc;
}

json parse_state_file(const std::string& path, StateLetters& letters, ReadFaults* faults, FileRead& got) {
    letters = StateLetters();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        got = errno == ENOENT ? FileRead::missing : FileRead::unreadable;
        return json(json::value_t::discarded);
    }
    FileBlocks blocks(f);
    json doc;
    bool parsed = false;
    {
        StateSax sax(doc, letters, faults);
        parsed = json::sax_parse(FileByte{&blocks}, FileByte{}, &sax);
    }
    // A parse that stops early leaves the rest unread; what the read itself did decides.
    while (!parsed && blocks.more()) blocks.next();
    std::fclose(f);
    got = blocks.failed() ? FileRead::unreadable : FileRead::ok;
    if (!parsed || got != FileRead::ok) {
        letters = StateLetters();
        return json(json::value_t::discarded);
    }
    return doc;
}
