// Answers "does the text so far contain this?" for a text that only grows, in time linear in the
// text appended plus the text asked about (a suffix automaton), where searching the text for each
// question would cost its whole length every time. Pure; one thread at a time per index.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class SubstringIndex {
public:
    SubstringIndex();
    // Adds `more` to the end of the text.
    void append(std::string_view more);
    // Whether `piece` occurs in the text, as std::string::find would find it; the empty piece always does.
    bool contains(std::string_view piece) const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct State {
        uint32_t length;     // the longest text this state stands for
        uint32_t link;       // the state of its longest suffix that ends elsewhere too
        uint32_t first_arc;  // its arcs, a list through Arc::next_arc
    };
    struct Arc {
        uint32_t target;
        uint32_t next_arc;
        unsigned char byte;
    };
    uint32_t step(uint32_t state, unsigned char byte) const;
    void set_step(uint32_t state, unsigned char byte, uint32_t target);
    void extend(unsigned char byte);
    std::vector<State> states_;
    std::vector<Arc> arcs_;
    uint32_t last_ = 0;
};
