// The send worker's file reads and its hand-over to the main window.
#include "letters/send_email_worker.h"

#include "core/post_owned_win.h"
#include "core/text_helpers.h"

#include <windows.h>

#include <algorithm>

OutgoingRead read_outgoing_file(const std::string& path, uint64_t room, std::string& bytes) {
    bytes.clear();
    // Others may keep reading the file while it is attached; a folder does not open this way.
    HANDLE file = CreateFileW(from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // No handle exists yet, so this is the one return that may skip CloseHandle.
    if (file == INVALID_HANDLE_VALUE) return OutgoingRead::unreadable;
    LARGE_INTEGER size{};
    OutgoingRead result = OutgoingRead::ok;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0)
        result = OutgoingRead::unreadable;
    else if (static_cast<uint64_t>(size.QuadPart) > room)
        result = OutgoingRead::too_big;
    else {
        // The size has already been held against `room`, so the buffer never grows past what the
        // caller allows.
        bytes.resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (done < bytes.size()) {
            // Pieces of at most 1 MiB keep `want` within a DWORD; a 2.5 MiB file takes at least
            // three reads.
            DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20)), got = 0;
            if (!ReadFile(file, bytes.data() + done, want, &got, nullptr) || got == 0) break;
            done += got;
        }
        // A read that fails or ends early leaves `done` below the measured size. That counts as
        // unreadable, and the partial bytes are cleared below so no cut-off attachment is handed
        // back.
        if (done != bytes.size()) result = OutgoingRead::unreadable;
    }
    CloseHandle(file);
    if (result != OutgoingRead::ok) bytes.clear();
    return result;
}

bool post_send_email_result(void* window, bool sent, std::unique_ptr<std::string> text) {
    return post_owned(static_cast<HWND>(window), kSendEmailMessage, std::move(text), sent ? 1 : 0);
}
