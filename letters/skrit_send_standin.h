// The Skrit send entry and the recipient split the write window calls. The Skrit sending is being
// built elsewhere; until it lands letters/skrit_send_standin*.cpp stand in for it: begin_skrit_send
// only says so in the status line, split_addresses splits as the real one will.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The text cut at ',', ';', CR and LF; each piece trimmed of spaces and tabs; empty pieces and
// pieces equal to an earlier one ignoring ASCII case dropped; in order. Pure; any thread.
std::vector<std::string> split_addresses(const std::string& text);

// The Skrit send of the write window `window` (an HWND): checks the letter, reports refusals in the
// main window's status line or starts the recipient lookup. UI thread only.
void begin_skrit_send(void* window, const std::string& to, const std::string& cc, const std::string& subject,
                      const std::string& body, int64_t sats, const std::string& ordinal_origin,
                      const std::string& how_many, const std::string& cal_date, const std::string& cal_sub,
                      const std::string& ordinal_name, const std::string& ordinal_count, bool cross_send);
