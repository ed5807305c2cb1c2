/*
 * Decides from text alone whether an attachment is refused, and words its chip. The name test and
 * the type test know nothing of each other, so a caller that wants both must combine them. Both
 * lower-case their input first, so entries in the two tables must be written in lower case to
 * match.
 */
#include "view/attachment_rules.h"

#include "view/page_text.h"

#include <algorithm>
#include <array>

namespace {

// Programs, scripts, installers, shortcuts, disk images and documents that run code when opened.
constexpr std::array<std::string_view, 57> kRefusedExtensions = {
    "exe", "bat", "cmd", "com", "scr", "js", "jse", "vbs", "vbe", "ps1", "msi", "dll", "hta", "lnk", "msc",
    "reg", "wsf", "jar", "apk", "pif", "gadget", "cpl", "scf", "inf", "ins", "html", "htm", "svg", "xhtml",
    "url", "website", "appref-ms", "application", "chm", "iso", "img", "vhd", "vhdx", "msp", "mst", "msix",
    "appx", "library-ms", "settingcontent-ms", "xll", "xlam", "wsh", "vb", "sct", "psm1", "psd1", "cab",
    "diagcab", "jnlp", "xbap", "mht", "mhtml"};

// Matched as substrings, so "image/svg" also covers "image/svg+xml". The array size must equal the
// number of entries: a spare slot would be an empty string, which is found in every type.
constexpr std::array<std::string_view, 8> kRefusedMimeParts = {
    "javascript", "x-msdownload", "x-dosexec", "x-executable", "x-sh", "x-bat", "text/html", "image/svg"};

}  // namespace

bool is_dangerous_extension(std::string_view name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    size_t dot = name.find('.');
    while (dot != std::string_view::npos) {
        const size_t next = name.find('.', dot + 1);
        // For the last part `next` is npos, which takes the rest of the name and then ends the
        // loop. Two dots in a row give an empty part that matches nothing.
        const std::string part = ascii_lower(name.substr(dot + 1, next == std::string_view::npos ? next : next - dot - 1));
        if (std::find(kRefusedExtensions.begin(), kRefusedExtensions.end(), part) != kRefusedExtensions.end())
            return true;
        dot = next;
    }
    return false;
}

bool is_dangerous_mime(std::string_view mime) {
    const std::string lower = ascii_lower(mime);
    return std::any_of(kRefusedMimeParts.begin(), kRefusedMimeParts.end(),
                       [&](std::string_view part) { return lower.find(part) != std::string::npos; });
}

std::string attachment_label(const Attachment& attachment) {
    std::string label = attachment.name.empty() ? "attachment" : attachment.name;
    // Division rounds down: 1536 bytes read 1 KB, and 1048575 bytes still read 1023 KB.
    if (attachment.size > 1048575)
        label += "  " + std::to_string(attachment.size / 1048576) + " MB";
    else if (attachment.size >= 1024)
        label += "  " + std::to_string(attachment.size / 1024) + " KB";
    return label;
}
