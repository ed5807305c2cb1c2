// What the main window calls of the letter view: showing the selected letter, the WebView2 view and
// its plain-text fallback, its bounds and background, and the attachment chips. UI thread only.
#pragma once

#include "core/letter.h"

#include <windows.h>

// Shows the selected letter in the view.
void show_letter();
// Starts the WebView2 view (or, when it cannot start, the plain-text fallback).
void start_view();
// Fits the view to the area the layout gave it; last_view_sync is the tick count of the last fit.
void sync_view_bounds();
extern unsigned long long last_view_sync;
// The colour painted behind the view's page.
void set_view_background(COLORREF colour);
// The WebView2 view could not start; the plain-text edit 1009 stands in for it.
extern bool view_failed;
// Shows or hides the letter view's controller (nothing while there is none).
void set_view_controller_visible(bool visible);

// The letter offers a calendar date that can be added to the calendar.
bool can_add_to_calendar(const Letter& letter);
// The letter shown in the view has attachment chips.
bool shown_letter_has_attachments();
// Whether a point of the main window's client area lies on an attachment chip, and opening the
// attachment under it.
bool hit_attachment_chip(POINT pt);
void open_attachment_at(POINT pt);
