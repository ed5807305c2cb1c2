// The native build's file reads; it has no windows to post to, so the thread frees the text itself.
#include "letters/send_email_worker.h"

#include <sys/stat.h>

#include <cstdio>

OutgoingRead read_outgoing_file(const std::string& path, uint64_t room, std::string& bytes) {
    bytes.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return OutgoingRead::unreadable;
    struct stat facts {};
    OutgoingRead result = OutgoingRead::ok;
    if (fstat(fileno(file), &facts) != 0 || !S_ISREG(facts.st_mode))
        result = OutgoingRead::unreadable;
    else if (static_cast<uint64_t>(facts.st_size) > room)
        result = OutgoingRead::too_big;
    else {
        bytes.resize(static_cast<size_t>(facts.st_size));
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) result = OutgoingRead::unreadable;
    }
    std::fclose(file);
    if (result != OutgoingRead::ok) bytes.clear();
    return result;
}

bool post_send_email_result(void*, bool, std::unique_ptr<std::string>) { return false; }
