// An immutable string shared between copies: copying a SharedText copies a pointer, so a list of
// records holding large texts (letter bodies) copies in little time. The text itself never changes
// once made; assigning a new value replaces the pointer, so a copy taken under a lock may be read
// on another thread without one. Reads like a const std::string (converts to one implicitly).
// Copying, assigning and reading follow the rules of std::shared_ptr: one object is not assigned on
// one thread while read on another without a lock.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) { set(std::move(text)); }
    SharedText(std::string_view text) { set(std::string(text)); }
    SharedText(const char* text) { set(std::string(text)); }

    SharedText& operator=(std::string text) {
        set(std::move(text));
        return *this;
    }
    SharedText& operator=(std::string_view text) {
        set(std::string(text));
        return *this;
    }
    SharedText& operator=(const char* text) {
        set(std::string(text));
        return *this;
    }

    const std::string& str() const { return text_ ? *text_ : empty_text(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }

    bool empty() const { return str().empty(); }
    size_t size() const { return str().size(); }
    size_t length() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }
    std::string::const_iterator begin() const { return str().begin(); }
    std::string::const_iterator end() const { return str().end(); }
    char operator[](size_t at) const { return str()[at]; }
    char back() const { return str().back(); }
    char front() const { return str().front(); }
    size_t find(std::string_view what, size_t from = 0) const { return str().find(what, from); }
    size_t find(char what, size_t from = 0) const { return str().find(what, from); }
    size_t rfind(std::string_view what, size_t from = std::string::npos) const { return str().rfind(what, from); }
    size_t rfind(char what, size_t from = std::string::npos) const { return str().rfind(what, from); }
    std::string substr(size_t at = 0, size_t count = std::string::npos) const { return str().substr(at, count); }
    int compare(std::string_view other) const { return str().compare(other); }
    int compare(size_t at, size_t count, std::string_view other) const { return str().compare(at, count, other); }
    bool starts_with(std::string_view start) const { return str().starts_with(start); }
    bool ends_with(std::string_view end) const { return str().ends_with(end); }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::string operator+(const SharedText& a, std::string_view b) {
        std::string out = a.str();
        out += b;
        return out;
    }
    friend std::string operator+(std::string_view a, const SharedText& b) {
        std::string out(a);
        out += b.str();
        return out;
    }
    friend std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
    friend std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

private:
    void set(std::string&& text) {
        if (text.empty())
            text_.reset();
        else
            text_ = std::make_shared<const std::string>(std::move(text));
    }
    static const std::string& empty_text() {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> text_;
};
