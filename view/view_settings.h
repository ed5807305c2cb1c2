// Settings and run-time lists of the letter view. Written on the UI thread only (tests set the
// hosts before they build pages); read on the UI thread without a lock.
#pragma once

#include <string>
#include <vector>

// The private host name under which the view serves its page folder.
inline std::string view_host_name = "pennart.page";
// Web host of the block explorer whose transaction page a payment notice opens.
inline std::string explorer_web_host = "whatsonchain.com";
// Letter keys (see letter_key) whose remote pictures the user allowed in this run; never saved.
inline std::vector<std::string> pictures_allowed;
