// The write window ("PennartWrite"): an e-mail or a Skrit letter, in the layout `skrit_mode` chose
// when it was made; its files, drafts, ordinal choices, date picker and send buttons. At most one
// exists (`write_window`, ui/theme_win.h). UI thread only, apart from the ordinal loader, which only
// posts kOrdChoicesMessage to it, and a cross-send's house handle lookup, which only posts kCrossLookupMessage.
#pragma once

#include "dialogs/ord_choices.h"
#include "core/worker_messages.h"
#include "dialogs/write_files.h"
#include "dialogs/write_layout.h"

#include <windows.h>

#include <string>
#include <vector>

// kOrdChoicesMessage and kCrossLookupMessage (core/worker_messages.h): the house handles a cross-send
// to Skrit waited for (lParam the send's own record), outside the main window's range.
inline constexpr UINT_PTR kSendAnimTimer = 3;

// The file list of the e-mail layout and the chips as last painted (strip coordinates).
inline std::vector<struct WriteFile> write_files;
inline ChipLayout file_chip_rects;
// The draft the window is bound to; an empty draft_id means the next save makes a new draft.
inline std::string draft_id, draft_sats, draft_origin, draft_cc, draft_cal_date, draft_cal_sub;
// The In-Reply-To and References lines of the letter the window answers; empty for a new letter.
inline std::string write_reply_headers;
inline bool send_anim_on = false;
inline int send_anim_dots = 0;
inline bool write_layout_busy = false;
// A cross-send's house handles are being asked for; a further send waits for them.
inline bool cross_lookup_running = false;

// Opens the window, or refills and raises the open one. An open window whose text would be
// replaced asks first; false when the user kept it (nothing changed then). A reply over a bound
// draft unbinds it, so saving it never overwrites that draft. `thread` is reply_headers of the letter
// answered, kept for the send (empty for any other opener).
bool open_write_window(HWND owner, const std::string& to, bool reply, const std::string& subject,
                       const std::string& body, const std::string& thread = {});
LRESULT CALLBACK write_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
// After a successful send: the main window back in front, the write window destroyed.
void close_write_window();
void set_sending_animation(bool on);
// Turns the Send buttons (write_id::send, write_id::send_other) of write window `w` on or off; off while a
// letter is being sent.
void enable_send_buttons(HWND w, bool on);
// The window's own status line (write_id::status): shown for a non-empty text, hidden for an empty one.
void set_write_status(const std::wstring& text);
// Empties the six draft fields.
void forget_write_draft();
// True when the window has the e-mail layout (its Attach button exists).
bool write_has_email_layout();

// Files (dialogs/write_files_win.cpp).
bool add_write_file(const std::string& path, std::string& error);
void pick_files(HWND w);
void paint_file_strip(const DRAWITEMSTRUCT* di);
void remove_clicked_file(HWND w);

// Drafts (dialogs/write_drafts_win.cpp).
void open_draft();
void save_draft();

// Ordinal choices and sending (dialogs/write_send_win.cpp).
void ord_choices_thread();
void on_ord_choices(HWND w, std::vector<OrdChoice>* list);
void update_count_field(HWND w);
// The choices stored on the window ("ords" property); null before they arrive.
std::vector<OrdChoice>* write_ord_choices(HWND w);
void send_write_letter(HWND w, int button);
// The send of a cross-send to Skrit going on once its house handles arrived (frees the record).
void on_cross_lookup(HWND w, void* payload);

// The date picker (dialogs/date_picker_win.cpp).
void open_date_picker(HWND write);
