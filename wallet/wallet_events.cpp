/*
 * Formats wallet event lines and passes event and text lines to whichever sink is registered.
 * Producers call the emit functions, which all end in hand_to; that copies the chosen slot under
 * wallet_sink_mutex and calls the copy after the lock is gone. With no sink set the line is simply
 * dropped.
 */
#include "wallet/wallet_events.h"

namespace {

constexpr char unit_separator = '\x1f';

void hand_to(TwVornEventSink& slot, const std::string& line) {
    TwVornEventSink sink;
    {
        std::lock_guard<std::mutex> lock(wallet_sink_mutex);
        // The copy keeps the callable alive even if the slot is replaced while the sink runs.
        sink = slot;
    }
    // Called without the mutex so a sink may itself emit lines.
    if (sink) sink(line);
}

}  // namespace

std::string build_event_line(const std::string& tag, const std::string& kind, const std::string& field1,
                             const std::string& field2, const std::string& field3) {
    std::string line = tag;
    line += unit_separator;
    line += kind;
    // Each flag includes the later ones, so a filled field keeps its position: with only field2 =
    // "x" the line ends in kind, 0x1F, 0x1F, x.
    const bool with3 = !field3.empty();
    const bool with2 = with3 || !field2.empty();
    const bool with1 = with2 || !field1.empty();
    if (with1) line.append(1, unit_separator).append(field1);
    if (with2) line.append(1, unit_separator).append(field2);
    if (with3) line.append(1, unit_separator).append(field3);
    return line;
}

void emit_wallet_event(const std::string& tag, const std::string& kind, const std::string& field1,
                       const std::string& field2, const std::string& field3) {
    hand_to(wallet_event_sink, build_event_line(tag, kind, field1, field2, field3));
}

void emit_event_line(const std::string& line) { hand_to(wallet_event_sink, line); }

void emit_text_line(const std::string& line) { hand_to(wallet_text_sink, line); }

std::string wallet_error_event(const std::string& text) {
    emit_wallet_event("[TW-VORN]", "error", text);
    return text;
}
