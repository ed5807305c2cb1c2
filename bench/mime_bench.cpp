// Decode throughput of the MIME decoders over a 50 MB mix of real-shaped letters (headers with
// encoded words, quoted-printable and Base64 bodies), each next to a plain memcpy of the same bytes
// measured in the same run. The body decoders should reach 100 MB/s on one core.
#include "mail/display_body.h"
#include "mail/header_decode.h"
#include "mail/imap_summaries.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Results are added here through volatile reads and writes, which the compiler may not drop, so
// the timed calls cannot be optimised away as unused.
volatile size_t sink;

// Packs three bytes into 24 bits and emits them as four 6-bit indexes. Missing bytes at the end
// count as zero bits and their characters become "=": the single byte "M" gives indexes 19 and 16,
// hence "TQ==". Empty data gives an empty string.
std::string base64_lines(const std::string& data, bool breaks) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t col = 0;
    for (size_t i = 0; i < data.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        if (i + 2 < data.size()) v |= static_cast<unsigned char>(data[i + 2]);
        out += abc[v >> 18 & 63];
        out += abc[v >> 12 & 63];
        out += i + 1 < data.size() ? abc[v >> 6 & 63] : '=';
        out += i + 2 < data.size() ? abc[v & 63] : '=';
        // Each group adds four characters, so a break follows every 19 groups, or 57 input bytes.
        // Input whose length is a multiple of 57 therefore ends in a line break.
        if (breaks && (col += 4) == 76) {
            out += "\r\n";
            col = 0;
        }
    }
    return out;
}

// Quoted-printable as mail programs write it: lines of at most 76, "=" soft breaks, =XX for the
// bytes of accented letters and for "=".
std::string quoted_printable(const std::string& text) {
    std::string out, line;
    for (unsigned char c : text) {
        std::string piece;
        if (c == '\n') {
            out += line + "\r\n";
            line.clear();
            continue;
        }
        if (c >= 0x80 || c == '=') {
            // Room for "=", two hex digits and the terminating null.
            char buf[4];
            std::snprintf(buf, sizeof buf, "=%02X", c);
            piece = buf;
        } else {
            piece = static_cast<char>(c);
        }
        // The limit is 75 because a soft break adds its own "=". A piece moves to the next line
        // whole, so an =XX is not split: at 74 characters, "=C3" would make 77, so the line goes
        // out as 75 with its "=".
        if (line.size() + piece.size() > 75) {
            out += line + "=\r\n";
            line.clear();
        }
        line += piece;
    }
    // The last line goes out without a line break, as text after the final '\n' or as nothing.
    return out + line;
}

// Each byte count is the sum of the sizes in its vector, and the rates are wrong if the two drift
// apart. A letter adds two headers and one entry to each other vector.
struct Corpus {
    std::vector<std::string> headers, qp_bodies, b64_bodies, letters;
    size_t header_bytes = 0, qp_bytes = 0, b64_bytes = 0, letter_bytes = 0;
};

// Adds whole letters until their encoded size reaches `total`, so the corpus may overshoot by part
// of the last one.
Corpus make_corpus(size_t total) {
    Corpus c;
    const std::string prose =
        "Grüße aus München! Die Rechnung über 40 € liegt bei; bitte prüfen Sie die Beträge.\n"
        "Thanks for the quick reply -- the meeting moved to Tuesday at 10:00, room 3 = the big one.\n"
        "Привет! Письмо с вложением, как договаривались. 日本語のテキストも少し。\n";
    uint32_t seed = 1;
    size_t made = 0;
    for (int n = 0; made < total; ++n) {
        // Unsigned arithmetic wraps, and the seed is fixed, so every run builds the same corpus.
        // The first step gives 1103527590, which makes the first text at least 22,654 bytes long.
        seed = seed * 1103515245 + 12345;
        std::string text;
        size_t want = 2000 + (seed >> 8) % 30000;
        while (text.size() < want) text += prose;
        std::string html = "<html><body><div style=\"font-family:Arial\"><p>" + text + "</p></div></body></html>";
        // The Base64 must stay unbroken inside an encoded word. The second word sits on a folded
        // line, so decoding also meets the whitespace between adjacent encoded words.
        std::string subject = "Subject: =?UTF-8?B?" + base64_lines("Rechnung Nr. " + std::to_string(n) + " für März", false) +
                              "?=\r\n =?utf-8?q?_=E2=80=93_Gr=C3=BC=C3=9Fe?=";
        std::string from = "From: =?iso-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.test>";
        std::string headers = from + "\r\nTo: alice@example.test\r\n" + subject +
                              "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/alternative; boundary=\"b\"\r\n";
        std::string qp = quoted_printable(text);
        std::string b64 = base64_lines(html, true);
        std::string letter = headers + "\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n"
                             "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + qp +
                             "\r\n--b\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                             b64 + "\r\n--b--\r\n";
        // only the field values are decoded, so only they count
        c.headers.push_back(subject.substr(9));
        c.headers.push_back(from.substr(6));
        // Relies on this letter's subject and sender being the last two entries.
        c.header_bytes += c.headers[c.headers.size() - 2].size() + c.headers.back().size();
        // The size is read before the move on the next line empties the string; the same order
        // holds for the other bodies and the letter.
        c.qp_bytes += qp.size();
        c.qp_bodies.push_back(std::move(qp));
        std::string flat = base64_lines(html, false);
        c.b64_bytes += flat.size();
        c.b64_bodies.push_back(std::move(flat));
        c.letter_bytes += letter.size();
        made += letter.size();
        c.letters.push_back(std::move(letter));
    }
    return c;
}

// MB/s of `body` over `bytes` bytes: the best of three passes.
double mb_per_second(size_t bytes, const std::function<void()>& body) {
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        body();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, bytes / 1e6 / s);
    }
    return best;
}

double memcpy_rate(const std::vector<std::string>& items, size_t bytes) {
    // Allocated and zeroed outside the timed passes. Every item is copied to its start, and the
    // copy is clamped to its 64 MiB.
    std::vector<char> to(64 << 20);
    return mb_per_second(bytes, [&] {
        for (const auto& s : items) {
            std::memcpy(to.data(), s.data(), std::min(s.size(), to.size()));
            sink = sink + to[0];
        }
    });
}

void report(const char* name, double figure, double baseline) {
    std::printf("%-24s %10.1f MB/s   memcpy %10.1f MB/s   ratio %.3f\n", name, figure, baseline, figure / baseline);
}

}  // namespace

int main() {
    const Corpus c = make_corpus(50u << 20);
    std::printf("corpus: %zu letters, %.1f MB\n", c.letters.size(), c.letter_bytes / 1e6);
    report("decode_encoded_words", mb_per_second(c.header_bytes, [&] {
               for (const auto& h : c.headers) sink = sink + decode_encoded_words(h).size();
           }),
           memcpy_rate(c.headers, c.header_bytes));
    // The rate counts encoded input bytes, not decoded output, so it compares directly with a
    // memcpy of the same input.
    report("decode_quoted_printable", mb_per_second(c.qp_bytes, [&] {
               for (const auto& b : c.qp_bodies) sink = sink + decode_quoted_printable(b).size();
           }),
           memcpy_rate(c.qp_bodies, c.qp_bytes));
    report("base64_decode", mb_per_second(c.b64_bytes, [&] {
               for (const auto& b : c.b64_bodies) sink = sink + base64_decode(b).size();
           }),
           memcpy_rate(c.b64_bodies, c.b64_bytes));
    report("extract_display_body", mb_per_second(c.letter_bytes, [&] {
               for (const auto& l : c.letters) sink = sink + extract_display_body(l).size();
           }),
           memcpy_rate(c.letters, c.letter_bytes));

    // a FETCH reply flooded with 80,000 flag-only responses (2.5 MB) around the 20 letters asked for
    std::string flood;
    for (int i = 1; i <= 80000; ++i) flood += "* " + std::to_string(i) + " FETCH (UID " + std::to_string(i) + " FLAGS ())\r\n";
    flood += "pn1 OK done\r\n";
    std::vector<uint64_t> asked;
    // Twenty consecutive UIDs from the middle of the flood, so about 40,000 unrequested responses
    // lie on either side.
    for (uint64_t u = 40001; u <= 40020; ++u) asked.push_back(u);
    const std::vector<std::string> one = {flood};
    report("parse_fetch_reply flood", mb_per_second(flood.size(), [&] {
               // A fresh list for each pass keeps results of one pass out of the next.
               std::vector<MessageSummary> list;
               parse_fetch_reply_for(flood, asked, true, list);
               sink = sink + list.size();
           }),
           memcpy_rate(one, flood.size()));
    return 0;
}
