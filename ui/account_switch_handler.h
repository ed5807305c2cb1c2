// The windows' part of an account switch: the whitelist window, which lists one account's allow
// list, closes, and the inbox and Sent paging go back to the newest page. Installed once at start-up,
// before any thread runs; it then runs on the UI thread inside switch_account.
#pragma once

void install_account_switch_handler();
