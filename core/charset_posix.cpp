// Native twin of the code-page conversion, for the sanitizer build: glibc iconv under the names of
// the same code pages. Like MultiByteToWideChar without flags, a byte that does not decode becomes
// U+FFFD and the conversion goes on.
#include "core/charset.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace {

std::string iconv_name(unsigned cp) {
    if (cp >= 1250 && cp <= 1258) return "CP" + std::to_string(cp);
    if (cp >= 28591 && cp <= 28605) return "ISO-8859-" + std::to_string(cp - 28590);
    switch (cp) {
    case 65001: return "UTF-8";
    case 65000: return "UTF-7";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 936: return "CP936";
    case 54936: return "GB18030";
    case 950: return "CP950";
    case 932: return "CP932";
    case 50220:
    case 50221:
    case 50222: return "ISO-2022-JP";
    case 20932: return "EUC-JP";
    case 949: return "CP949";
    case 50225: return "ISO-2022-KR";
    case 874: return "CP874";
    case 10000: return "MACINTOSH";
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 866: return "IBM866";
    default: return {};  // 52936 (HZ) and 51932 among them: glibc or Windows lack them
    }
}

}  // namespace

bool system_code_page_supported(unsigned code_page) {
    std::string name = iconv_name(code_page);
    if (name.empty()) return false;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

std::string system_code_page_to_utf8(unsigned code_page, std::string_view bytes) {
    std::string name = iconv_name(code_page);
    if (bytes.empty() || name.empty()) return {};
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out;
    out.reserve(bytes.size() * 2);
    char buf[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    while (true) {
        char* o = buf;
        size_t o_left = sizeof buf;
        size_t r = in_left ? iconv(cd, &in, &in_left, &o, &o_left) : iconv(cd, nullptr, nullptr, &o, &o_left);
        int err = errno;
        out.append(buf, static_cast<size_t>(o - buf));
        if (r != static_cast<size_t>(-1)) {
            if (!in_left) {
                // flush the shift state once, then stop
                o = buf;
                o_left = sizeof buf;
                iconv(cd, nullptr, nullptr, &o, &o_left);
                out.append(buf, static_cast<size_t>(o - buf));
                break;
            }
            continue;
        }
        if (err == E2BIG) continue;
        out += "\xEF\xBF\xBD";
        if (err == EINVAL) break;  // a sequence cut at the end
        ++in;                      // EILSEQ: skip the byte that does not decode
        --in_left;
        if (!in_left) break;
    }
    iconv_close(cd);
    return out;
}
