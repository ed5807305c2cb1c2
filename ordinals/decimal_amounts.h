// Token amounts as decimal digit strings of any length (most significant digit first, canonical
// without leading zeros, "0" for zero): normalising, comparing, adding and subtracting exactly.
// Pure; any thread; each operation is linear in the number of digits.
#pragma once

#include <string>

// Blanks and tabs trimmed at both ends; empty when nothing is left or any character but 0-9
// remains (a sign, a point, an exponent, an inner blank); leading zeros stripped down to one digit.
std::string normalize_decimal(const std::string& text);

// -1, 0 or 1 for canonical operands: the shorter is smaller, equal lengths compare byte-wise. A
// string with leading zeros compares as a longer, larger number.
int compare_decimal(const std::string& a, const std::string& b);

// a + b, both normalised first; an operand that is empty or not a decimal counts as "0".
std::string add_decimal(const std::string& a, const std::string& b);

// a - b for digit strings with a >= b, not normalised first; "0" for an empty a. Empty when either
// operand holds anything but digits or b is larger than a, so a caller's slip never yields an
// amount that was not there.
std::string subtract_decimal(const std::string& a, const std::string& b);
