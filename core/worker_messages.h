// The messages by which workers hand their results back to a window's thread, all in one place so
// that no two mean the same number. Each carries one heap record as lParam (or none, where said),
// which the receiver frees. The numbers are WM_APP (0x8000) plus an offset; the Win32 side checks
// that base (core/post_owned_win.h), so these names need no Win32 header. Any thread.
#pragma once

inline constexpr unsigned kAppMessage = 0x8000u;  // WM_APP

// To the main window.
inline constexpr unsigned kConnectMessage = kAppMessage + 1;          // the connect job's answer
inline constexpr unsigned kMailCheckMessage = kAppMessage + 2;        // a MailCheckResult
inline constexpr unsigned kUpdateMessage = kAppMessage + 3;           // no record: wParam the newest build + 1
inline constexpr unsigned kSendEmailMessage = kAppMessage + 4;        // a send's text; wParam 1 sent, 0 not
inline constexpr unsigned kBodyFetchMessage = kAppMessage + 6;        // a letter body fetched for the view
inline constexpr unsigned kBalanceMessage = kAppMessage + 8;          // a balance report
inline constexpr unsigned kStatusMessage = kAppMessage + 9;           // the wallet-status job's answer
inline constexpr unsigned kLoginCheckMessage = kAppMessage + 10;      // the login check's result
inline constexpr unsigned kStatusTextMessage = kAppMessage + 11;      // a status sentence (std::string)
inline constexpr unsigned kStartViewMessage = kAppMessage + 12;       // no record: start the letter view
inline constexpr unsigned kAttachmentListMessage = kAppMessage + 13;  // a letter's attachment list
inline constexpr unsigned kAttachmentOpenMessage = kAppMessage + 14;  // an attachment saved for opening
inline constexpr unsigned kSearchMessage = kAppMessage + 15;          // a SearchResult; wParam 1 older page
inline constexpr unsigned kSkritMessage = kAppMessage + 16;           // a Skrit result; wParam its kind
inline constexpr unsigned kAvatarMessage = kAppMessage + 17;          // fetched avatar bytes (PaymailReply)
inline constexpr unsigned kHeldReplyMessage = kAppMessage + 18;       // a held reply's result
inline constexpr unsigned kShowPicturesMessage = kAppMessage + 19;    // no record: show the pictures
inline constexpr unsigned kPaymentCheckMessage = kAppMessage + 20;    // a payment check's answer
inline constexpr unsigned kAddCalendarMessage = kAppMessage + 21;     // a calendar entry to add
inline constexpr unsigned kHousePaymailMessage = kAppMessage + 22;    // a house paymail search (PaymailReply)
// The highest of the main window's: those from kConnectMessage up to here that its window procedure
// does not take itself go to on_worker_result.
inline constexpr unsigned kLastMainWindowMessage = kHousePaymailMessage;
// From the state file's writer thread, taken by the main window itself: no record, wParam 1 when the
// file now holds the state.
inline constexpr unsigned kStateWrittenMessage = kAppMessage + 41;
// From the reader of a large state file's letters, taken by the main window itself: a StoredLetters
// (core/stored_letters.h).
inline constexpr unsigned kStoredLettersMessage = kAppMessage + 42;

// To the write window.
inline constexpr unsigned kOrdChoicesMessage = kAppMessage + 7;    // the ordinal choices loaded
inline constexpr unsigned kCrossLookupMessage = kAppMessage + 40;  // a cross-send's house handles
