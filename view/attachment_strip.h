// The attachment chips of the e-mail on screen: the list kept with the letter and asked of the server
// once per letter and run, the chip layout, and opening a chip's file. The list and open workers work
// on their own copies and hand one record back to the main window (kAttachmentListMessage, kAttachmentOpenMessage); everything
// else runs on the UI thread and reaches the main window through view_hooks (view/letter_view.h).
#pragma once

#include "core/attachment.h"
#include "core/letter.h"
#include "core/worker_messages.h"
#include "mail/gmail_sign_in.h"
#include "mail/mail_settings.h"

#include <cstdint>
#include <string>
#include <vector>


// Largest announced size a chip click fetches (20 MiB).
constexpr int32_t kMaxOpenedAttachment = 20971520;

// A rectangle of the main window's client area; empty when right <= left or bottom <= top.
struct ChipRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return !empty() && x >= left && x < right && y >= top && y < bottom; }
};

// The attachments of the letter on screen (chip i shows entry i), the hit rectangle of each chip
// (empty for chips that did not fit), and whether a file is being fetched.
extern std::vector<Attachment> shown_attachments;
extern std::vector<ChipRect> attachment_chip_rects;
extern bool attachment_busy;

struct AttachmentListJob {
    MailSettings settings;
    std::string folder, uid;
    int32_t tag = 0;        // the letter's list index when the request started
    GmailSignIn sign_in{};  // refreshed before the login when it runs out
};
struct AttachmentListResult {
    int32_t tag = 0;
    std::string uid, folder, user;
    std::vector<Attachment> attachments;
};
struct AttachmentOpenJob {
    MailSettings settings;
    std::string folder, uid;
    Attachment attachment;
    std::string saved_name;  // safe_attachment_name of the entry's name, as judged by the click
    GmailSignIn sign_in{};
};
struct AttachmentOpenResult {
    std::string error;  // empty on success
    std::string path;   // the saved file (UTF-8)
};

// The chips laid out left to right in the strip: 8 px in from each side, 8 px apart, 6 px from the
// strip's top and bottom, each 16 px wider than its label (pixels at 96 DPI, scaled to `dpi`). The
// first chip that passes the right limit and every later one get an empty rectangle.
std::vector<ChipRect> layout_attachment_chips(const ChipRect& strip, const std::vector<int>& label_widths, int dpi);

// Empties the strip; true when it held chips (the caller lays the window out again).
bool clear_shown_attachments();

// Fills shown_attachments for `letter` (at `index` of the view list): from its stored list when it
// was asked for in this run, else empty while the list worker asks the server. A null letter, one
// without uid and a Skrit letter empty the strip.
void fetch_attachment_list(Letter* letter, int index);

// The list worker's and the open worker's work (any thread, no shared state).
AttachmentListResult* run_attachment_list(const AttachmentListJob& job);
AttachmentOpenResult* run_attachment_open(const AttachmentOpenJob& job);

// The main window's handling of a list result (frees it): refused entries dropped, the rest stored
// with every letter of the active account with that uid and folder (Skrit letters and drafts
// excepted); the strip replaced when such a letter is on screen.
void apply_attachment_list_result(AttachmentListResult* result, const std::vector<std::vector<Letter>*>& lists);

// A click on chip `index`: refused names (the letter's, or the one the file is saved under) and
// types and files over 20 MiB get their sentence; a second click while a file is being fetched does
// nothing. The open worker hands on only a saved file whose name is the judged one.
void open_attachment(size_t index);

// The main window's handling of an open result (frees it): the error in the status line, or the
// file handed to the system's attachment policy and opened.
void apply_attachment_open_result(AttachmentOpenResult* result);
