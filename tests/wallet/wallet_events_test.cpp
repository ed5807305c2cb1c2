/*
 * Checks how wallet output lines are built and handed on: fields are joined with the byte 0x1f,
 * then each line goes to one of two global callbacks, one for events and one for text. Tests that
 * set a sink put it back to null before they end, because its lambda refers to their local
 * variables.
 */
#include "wallet/wallet_events.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WalletEvents, TrailingEmptyFieldsAreLeftOutButInnerOnesStay) {
    const std::string us = "\x1f";
    struct Case {
        std::string f1, f2, f3, expected;
    } cases[] = {
        {"", "", "", "[TW-VORN]" + us + "status"},
        {"1Addr", "", "hd", "[TW-VORN]" + us + "status" + us + "1Addr" + us + us + "hd"},
        {"", "5", "", "[TW-VORN]" + us + "status" + us + us + "5"},
        {"1Addr", "5", "legacy", "[TW-VORN]" + us + "status" + us + "1Addr" + us + "5" + us + "legacy"},
    };
    // In the third case f1 is empty but f2 follows, so two separators stand side by side and "5"
    // keeps its position, while the empty f3 adds nothing.
    for (const auto& c : cases) EXPECT_EQ(build_event_line("[TW-VORN]", "status", c.f1, c.f2, c.f3), c.expected);
}

TEST(WalletEvents, SinksGetTheirLinesAndAnErrorIsReturned) {
    std::vector<std::string> events, texts;
    wallet_event_sink = [&](const std::string& line) { events.push_back(line); };
    wallet_text_sink = [&](const std::string& line) { texts.push_back(line); };
    EXPECT_EQ(wallet_error_event("wallet changed."), "wallet changed.");
    // The literal is split after \x1f because a hex escape takes in the digits that follow it.
    emit_event_line("[TW-SPEND]\x1f" "1000");
    emit_text_line("Waiting for Vorn to approve this app...\n");
    wallet_event_sink = nullptr;
    wallet_text_sink = nullptr;
    emit_wallet_event("[TW-VORN]", "status");  // no sink: dropped
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "[TW-VORN]\x1f" "error\x1f" "wallet changed.");
    EXPECT_EQ(events[1], "[TW-SPEND]\x1f" "1000");
    ASSERT_EQ(texts.size(), 1u);
}

TEST(WalletEvents, ASinkMayEmitAgain) {
    int calls = 0;
    wallet_event_sink = [&](const std::string&) {
        // The first line, "paymail", triggers one nested "status" line; the counter stops the
        // recursion there, so two calls are expected.
        if (++calls == 1) emit_wallet_event("[TW-VORN]", "status");
    };
    emit_wallet_event("[TW-VORN]", "paymail");
    wallet_event_sink = nullptr;
    EXPECT_EQ(calls, 2);
}
