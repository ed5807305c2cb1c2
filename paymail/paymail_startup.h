// Hands the wallet engine the paymail functions it calls (wallet/paymail_calls.h). Called once at
// start-up, before any worker thread runs.
#pragma once

void install_paymail_calls();
