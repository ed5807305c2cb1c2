// Reading back what the loopback SMTP sink received (tests/peers/smtp_sink.py keeps every message as
// an .eml file in TestPeers::smtp_out, with X-Mail-From, X-Rcpt-To and X-Auth lines in front).
#pragma once

#include <string>

// The kept message that holds `marker`, waiting up to 5 s for it to arrive; "" when none does.
std::string received_with(const std::string& marker);

// The value of the first header line "Name: value" of the message, "" when it has none. Unfolded
// header lines only.
std::string header_of(const std::string& eml, const std::string& name);
