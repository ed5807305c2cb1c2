// The Print command (print view when the view's runtime runs, else the letter's text straight onto
// the printer) and the plain-text printer. UI thread only.
#pragma once

#include <windows.h>

#include <string>

// Prints the selected letter; every outcome is a sentence in the status line.
void print_letter();

// Prints the text in wrapped lines on the printer's device context (owned by the caller): half-inch
// margins, 11-point "Segoe UI". False, with "The printer did not start." in the status line, when
// the page is smaller than 100 x 100 device units or the document did not start.
bool print_text_gdi(HDC dc, const std::wstring& text);
