// Machine-readable event lines and human-readable text lines of the wallet engine, handed to two
// optional sinks. The mail program registers no sink, so every line is built and dropped; the format
// is fixed so that a sink can be attached without touching the producers.
// Any thread may emit. `wallet_sink_mutex` guards only the reading of a slot; a sink runs outside
// it, may be called from several threads at once and must not wait for a thread that needs
// `wallet_mutex` (lines are often emitted with it held).
#pragma once

#include <functional>
#include <mutex>
#include <string>

using TwVornEventSink = std::function<void(const std::string& line)>;

inline TwVornEventSink wallet_event_sink;  // guarded by wallet_sink_mutex
inline TwVornEventSink wallet_text_sink;   // guarded by wallet_sink_mutex
inline std::mutex wallet_sink_mutex;

// The tag, 0x1F and the kind, then up to three fields each preceded by 0x1F; trailing empty fields
// are left out (an empty field before a non-empty one stays). No line terminator.
std::string build_event_line(const std::string& tag, const std::string& kind, const std::string& field1 = {},
                             const std::string& field2 = {}, const std::string& field3 = {});

// Builds the line and hands it to `wallet_event_sink` when one is set.
void emit_wallet_event(const std::string& tag, const std::string& kind, const std::string& field1 = {},
                       const std::string& field2 = {}, const std::string& field3 = {});
// Hands a line the caller formatted itself (the spend and balance lines) to `wallet_event_sink`.
void emit_event_line(const std::string& line);
// Hands a text line (ending in "\n") to `wallet_text_sink`.
void emit_text_line(const std::string& line);
// Emits "[TW-VORN]" kind "error" with the text and returns the text, so a caller can return an
// error and report it in one step.
std::string wallet_error_event(const std::string& text);
