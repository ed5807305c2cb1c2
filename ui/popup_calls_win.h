// What the main window's commands and result handlers call of the popup windows, which lie in the
// layer above it: the popups' layer fills these at start-up. Each stays null until its window is
// built; a command or handler whose call is null leaves that part out. UI thread only.
#pragma once

#include "core/letter.h"

#include <windows.h>

#include <functional>
#include <string>

struct PopupCalls {
    std::function<void(HWND owner)> open_contacts_window;
    std::function<void(HWND owner)> open_search_window;
    // The write window: open it (address, reply flag, subject, body, the thread lines of the letter
    // answered), its handle (null while closed), and what the result handlers do to it.
    std::function<void(HWND owner, const std::string& address, bool reply, const std::string& subject,
                       const std::string& body, const std::string& thread)>
        open_write_window;
    std::function<HWND()> write_window;
    std::function<void(bool on)> set_sending_animation;
    std::function<void()> close_write_window;
    std::function<void(const std::string& text)> set_write_status;
    // Drafts: forget the held draft fields, open the selected draft, save what the write window holds.
    std::function<void()> forget_held_draft;
    std::function<void()> open_draft;
    std::function<void()> save_draft;
    // Replies.
    std::function<std::string(const std::string& header)> reply_address;
    std::function<std::string(const std::string& subject, bool skrit)> reply_subject;
    std::function<std::string(const Letter& letter, bool skrit)> quote_body;
};
inline PopupCalls popup_calls;
