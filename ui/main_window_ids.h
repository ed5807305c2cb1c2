// The main window's control and command ids, named once. The numbers stay as they are: the GUI
// tests, the settings family and the organise windows send WM_COMMAND with them. The letter list
// (kLetterListId), the text view (kTextViewId) and the status line (kStatusLineId) keep their names
// in main_window_win.h and status_line_win.h. No Win32; any thread.
#pragma once

namespace main_id {
enum : int {
    connect = 1001,
    settings = 1003,
    inbox = 1004,
    held = 1005,
    write = 1007,
    refresh = 1015,
    close = 1016,
    trash = 1017,
    delete_selected = 1018,
    contacts = 1019,
    select_all = 1020,
    deselect_all = 1021,
    search = 1023,
    email_mode = 1024,
    skrit_mode = 1025,
    sent = 1026,
    older_page = 1027,
    newer_page = 1028,
    page_size = 1029,
    reply = 1030,
    compose = 1032,
    drafts = 1033,
    save_draft = 1034,
    account = 1035,
    restore_held = 1036,
    reload = 1037,
    print = 1038,
    held_whitelist = 1039,
    // the action strip over the letter shown
    print_letter = 1040,
    delete_letter = 1041,
    move_to_held = 1042,
    flag = 1043,
    filter_sort = 1044,
    favourite = 1045,
    high_priority = 1046,
    whitelist_sender = 1047,
    held_respond = 1048,
    reply_letter = 1049,
    archive = 1050,
    archive_letter = 1051,
    folders = 1052,
    folder_list = 1053,
    new_folder = 1054,
    calendar = 1055,
    add_to_calendar = 1056,
    filter_rules = 1058,
};
}  // namespace main_id
