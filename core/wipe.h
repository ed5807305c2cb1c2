// Clearing a secret held in a string: its bytes are overwritten in place (a write the compiler keeps)
// before it is emptied, so the text does not linger in freed memory. No state; any thread.
#pragma once

#include <string>

void wipe(std::string& secret);
void wipe(std::wstring& secret);
