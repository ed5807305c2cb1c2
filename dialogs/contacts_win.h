// The contacts window ("PennartContacts") and the write window's people picker ("PennartPeople"):
// two views of `contacts`, each with an Emails and a Skrits tab. UI thread only.
#pragma once

#include <windows.h>

#include <vector>

inline HWND people_window = nullptr;
inline bool contacts_tab = false;  // false Emails, true Skrits
inline bool people_tab = false;
inline std::vector<size_t> contact_rows, people_rows;

// Opens the window beside the owner, or raises the open one (showing the tab of skrit_mode).
void open_contacts_window(HWND owner);
void fill_contacts_list();
// Opens the picker beside the write window; nothing without a write window.
void open_people_picker(HWND owner);
// Rebuilds people_rows and, when the picker is open, its list.
void fill_people_list();
