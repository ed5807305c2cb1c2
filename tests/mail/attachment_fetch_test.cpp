/*
 * Follows an attachment from the server's reply to the saved file: taking the literal out of a
 * FETCH response, decoding it, choosing a file name and writing it to the attachment folder. Some
 * tests call the helpers on plain strings; others go through imap_list_attachments() and
 * download_attachment() against the crafted mailbox and need the test peers. A download takes
 * section, name, encoding and size from an Attachment, either listed before or built by hand.
 * Where files are saved, an AppDataScope has to be in place first, as it sets the data root they
 * land under.
 */
#include "mail/attachment_fetch.h"

#include "core/data_root.h"
#include "core/text_helpers.h"

#include "crafted_peers.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>

TEST(AttachmentData, LiteralContent) {
    std::string c;
    // The count in braces says how many bytes follow the line break, so exactly "hello" is taken
    // and the closing bracket and the tagged line stay out.
    EXPECT_TRUE(literal_content("* 1 FETCH (UID 5 BODY[2] {5}\r\nhello)\r\npn3 OK\r\n", c));
    EXPECT_EQ(c, "hello");
    // Only 4 of the 5 announced bytes are there, so the content is refused and not handed on
    // short.
    EXPECT_FALSE(literal_content("* 1 FETCH (BODY[2] {5}\r\nhell", c));
    EXPECT_FALSE(literal_content("* 1 FETCH (BODY[2] {5\r\nhello", c));
    // A count too big for any integer type must be refused as well; if it wrapped around, it could
    // pass for a small length.
    EXPECT_FALSE(literal_content("* 1 FETCH (BODY[2] {99999999999999999999}\r\nhello", c));
    // Text without a literal is no failure: it comes back whole.
    EXPECT_TRUE(literal_content("no literal here", c));
    EXPECT_EQ(c, "no literal here");
    // An announced length of zero is valid and must replace the text left in c by the call before.
    EXPECT_TRUE(literal_content("{0}\r\n", c));
    EXPECT_EQ(c, "");
}

namespace {
std::string undeclared_text() { return std::string(400, 'A'); }
}  // namespace

TEST(AttachmentData, SignaturesAndDecoding) {
    // Each signature has to be complete: "PK" is enough with two bytes, JPEG needs all three, and
    // "%PDF" without its hyphen does not count.
    EXPECT_TRUE(looks_like_binary_file("%PDF-1.4"));
    EXPECT_TRUE(looks_like_binary_file("PK"));
    EXPECT_TRUE(looks_like_binary_file("\x89PNG"));
    EXPECT_FALSE(looks_like_binary_file("\x89P"));
    EXPECT_TRUE(looks_like_binary_file("\xFF\xD8\xFF"));
    EXPECT_FALSE(looks_like_binary_file("\xFF\xD8"));
    EXPECT_TRUE(looks_like_binary_file("GIF89a"));
    EXPECT_FALSE(looks_like_binary_file("%PDF"));

    // declared Base64 decodes whatever its size
    std::string long_b64 = "JVBERi0xLjQgYSBsb25nZXIgZmlsZSB0aGFuIHRoaXJ0eS10d28gYnl0ZXM=\r\n";
    // The line break at the end of the encoded text is skipped.
    EXPECT_EQ(decode_attachment_data(long_b64, "base64"), "%PDF-1.4 a longer file than thirty-two bytes");
    std::string short_b64 = "dHdlbnR5IHNob3J0IGJ5dGVzISE=\r\n";
    EXPECT_EQ(decode_attachment_data(short_b64, "base64"), "twenty short bytes!!");
    EXPECT_EQ(decode_attachment_data("QQ==", "base64"), "A");
    // a declared encoding is never guessed to be Base64, however much the text looks like it
    std::string qp_like(300, 'A');
    // The run of letters alone would pass for Base64; only the declared encoding makes "=3D" come
    // out as "=".
    qp_like += "=3D";
    EXPECT_EQ(decode_attachment_data(qp_like, "quoted-printable"), std::string(300, 'A') + "=");
    // 400 letters A would decode cleanly as Base64, since the length is a multiple of 4, yet a
    // declared 7bit text must come back unchanged.
    EXPECT_EQ(decode_attachment_data(undeclared_text(), "7bit"), undeclared_text());
    // "#" is the line's length, 35 - 32 = 3 bytes. "86)C" gives the six-bit values 24, 22, 9 and
    // 35, which join to the bytes of "abc", and the backtick line has length zero and ends the
    // data.
    EXPECT_EQ(uudecode("begin 644 a.txt\r\n#86)C\r\n`\r\nend\r\n"), "abc");
    EXPECT_EQ(decode_attachment_data("begin 644 a.txt\n#86)C\n`\nend\n", "x-uuencode"), "abc");
    // undeclared, but clearly Base64
    std::string undeclared(400, 'A');
    // Each A stands for six zero bits, so 400 letters give 400 * 3 / 4 = 300 zero bytes.
    EXPECT_EQ(decode_attachment_data(undeclared, ""), std::string(300, '\0'));
    // a PDF sent as 8bit stays as it is, also when declared otherwise
    std::string pdf = "%PDF-1.4\r\nAAAA\r\n";
    EXPECT_EQ(decode_attachment_data(pdf, "base64"), pdf);
    EXPECT_EQ(decode_attachment_data("a =3D b", "quoted-printable"), "a = b");
    EXPECT_EQ(decode_attachment_data("plain words", ""), "plain words");
}

TEST(AttachmentData, SafeWindowsNames) {
    // Path separators and other characters that Windows forbids become one underscore each,
    // control characters are dropped, and trailing dots and spaces are cut; a name with nothing
    // left, such as "..", becomes "attachment". A device name gets an underscore in front in any
    // letter case, judged by what stands before the first dot without trailing spaces, so "NUL
    // .tar.gz" is caught while "COM10.txt" passes. The literals with \x9f are split because the
    // following "e" would otherwise be read as part of the hex number.
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"a\\b/c:d*e?f\"g<h>i|j.txt", "a_b_c_d_e_f_g_h_i_j.txt"},
        {"..\\..\\evil.exe", ".._.._evil.exe"},
        {"..", "attachment"},
        {"", "attachment"},
        {"tab\there\x01\x7f.txt", "tabhere.txt"},
        {"trailing. . ", "trailing"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"NUL .tar.gz", "_NUL .tar.gz"},
        {"com1.log", "_com1.log"},
        {"LPT9", "_LPT9"},
        {"COM10.txt", "COM10.txt"},
        {"console.txt", "console.txt"},
        {"Gr\xc3\xbc\xc3\x9f" "e.pdf", "Gr\xc3\xbc\xc3\x9f" "e.pdf"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_attachment_name(in), out) << in;

    std::string long_name;
    // With ".pdf" the name has 204 bytes, over the limit of 150. The stem is cut and the extension
    // kept; an even stem length shows that no two-byte character was halved.
    for (int i = 0; i < 100; ++i) long_name += "\xc3\xa9";  // 200 bytes
    std::string cut = safe_attachment_name(long_name + ".pdf");
    EXPECT_LE(cut.size(), 150u);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");
    EXPECT_EQ((cut.size() - 4) % 2, 0u) << "a character was split";
    // the device-name guard counts against the limit too
    std::string device = safe_attachment_name("CON." + std::string(200, 'x') + ".txt");
    // "CON." with 200 letters and ".txt" makes 208 bytes. The underscore is counted within the
    // 150, so the extension starts at byte 146.
    EXPECT_EQ(device.size(), 150u);
    EXPECT_EQ(device.substr(0, 5), "_CON.");
    EXPECT_EQ(device.substr(146), ".txt");
}


namespace {

// The bytes of a saved file; its UTF-8 path is opened the way the program writes it.
std::string file_bytes(const std::string& path) {
#ifdef _WIN32
    // The narrow fopen of Windows reads a path in the code page, so a UTF-8 path with other
    // characters would not be found by it.
    std::FILE* f = _wfopen(from_utf8(path).c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    std::string out;
    // A file that cannot be opened reads as empty, so a missing file fails a comparison with any
    // text that is not empty.
    if (!f) return out;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

// The 8 signature bytes are followed by each byte value four times, 1032 bytes in all. Zero bytes
// and line breaks are among them, so a save that stops at a zero or converts line ends would show
// up.
std::string png_bytes() {
    std::string png = "\x89PNG\r\n\x1a\n";
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 256; ++i) png += static_cast<char>(i);
    return png;
}

}  // namespace

TEST(AttachmentData, SavedPathStaysInTheFilesFolder) {
    QM_REQUIRE_PEERS();
    AppDataScope appdata(test_peers().dir + "/appdata");
    std::string folder = attachment_folder();
#ifdef _WIN32
    EXPECT_EQ(folder, data_root() + "\\pennart\\files");
    const std::string sep = "\\";
#else
    EXPECT_EQ(folder, data_root() + "/pennart/files");
    const std::string sep = "/";
#endif
    // The UID stands before the name, so files of the same name from two letters of one folder
    // stay apart.
    EXPECT_EQ(attachment_path("", "812", "report.pdf"), folder + sep + "812-report.pdf");
    // The separators in the name are replaced before the path is joined, so the dots cannot lead
    // out of the folder.
    EXPECT_EQ(attachment_path("INBOX", "7", "..\\..\\x.exe"), folder + sep + "7-.._.._x.exe");
    EXPECT_EQ(attachment_path("", "7", ""), folder + sep + "7-attachment");
    // a name in a character the file system's code page has is kept as that character
    std::string p = attachment_path("", "9", "caf\xc3\xa9.txt");
    EXPECT_EQ(p.substr(0, folder.size() + 1), folder + sep);
    // No second separator after the folder: the whole name is one path component.
    EXPECT_EQ(p.find(sep, folder.size() + 1), std::string::npos);
    // the same UID and name in two other folders never share a file
    std::string work = attachment_path("Work", "812", "report.pdf"), sent = attachment_path("Sent", "812", "report.pdf");
    EXPECT_NE(work, sent);
    EXPECT_NE(work, attachment_path("", "812", "report.pdf"));
    // Between the UID and the name stands something that differs by folder, so UID 812 in Work and
    // in Sent give two paths.
    EXPECT_EQ(work.substr(0, folder.size() + 5), folder + sep + "812-");
    EXPECT_EQ(work.substr(work.size() - 11), "-report.pdf");
}

TEST(Attachments, ListKeepsTheFirstTwelve) {
    QM_REQUIRE_PEERS();
    std::vector<Attachment> list;
    ASSERT_EQ(imap_list_attachments(crafted_mailbox(), "INBOX", "4", list), "");
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[0].name, "file01.pdf");
    EXPECT_EQ(list[0].section, "2");
    EXPECT_EQ(list[11].name, "file12.pdf");
    EXPECT_EQ(list[11].type, "application/pdf");
    EXPECT_EQ(list[11].encoding, "base64");

    // The list still holds twelve entries here; five names afterwards show that it is replaced,
    // not added to.
    ASSERT_EQ(imap_list_attachments(crafted_mailbox(), "", "5", list), "");
    std::vector<std::string> names;
    for (const auto& a : list) names.push_back(a.name);
    // Names are listed as the letter gives them, so "CON ." is still unchanged here and is made
    // fit for a file only when it is saved.
    EXPECT_EQ(names, (std::vector<std::string>{"photo.png", "tiny.bin", "plain.pdf", "notes.txt", "CON ."}));

    ASSERT_EQ(imap_list_attachments(crafted_mailbox(), "", "1", list), "");
    // A letter without files is no error: the message is empty and so is the list.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(imap_list_attachments(crafted_mailbox(), "", "4x", list), "That letter has no id.");
}

TEST(Attachments, DownloadsDecodeAndLandInTheFilesFolder) {
    QM_REQUIRE_PEERS();
    AppDataScope appdata(test_peers().dir + "/appdata");
    std::vector<Attachment> list;
    ASSERT_EQ(imap_list_attachments(crafted_mailbox(), "", "5", list), "");
    ASSERT_EQ(list.size(), 5u);
    const std::string folder = attachment_folder();
    // Both arrays follow the order of the list, so entry i of each belongs to list[i].
    std::string expected[] = {png_bytes(), "twenty short bytes!!", "%PDF-1.4\r\n8bit body\r\n%%EOF",
                              "Gr\xc3\xbc\xc3\x9f" "e = one", "device name file content, long enough to decode"};
    // "CON ." first loses its dot and space and then gets the underscore that device names need.
    std::string saved[] = {"5-photo.png", "5-tiny.bin", "5-plain.pdf", "5-notes.txt", "5-_CON"};
    for (size_t i = 0; i < list.size(); ++i) {
        std::string path;
        ASSERT_EQ(download_attachment(crafted_mailbox(), "", "5", list[i], path), "") << list[i].name;
        EXPECT_EQ(path.substr(0, folder.size()), folder);
        // One more than the folder's length skips the separator.
        EXPECT_EQ(path.substr(folder.size() + 1), saved[i]);
        EXPECT_EQ(file_bytes(path), expected[i]) << list[i].name;
    }
    // a second download replaces the file
    std::string path;
    ASSERT_EQ(download_attachment(crafted_mailbox(), "", "5", list[0], path), "");
    EXPECT_EQ(file_bytes(path), png_bytes());
}

TEST(Attachments, RefusalsBeforeAndAfterTheFetch) {
    // The :: is needed because the new variable already hides the function of that name in its own
    // initializer.
    MailSettings nowhere = ::nowhere();
    // The old value must be cleared even when a download is refused before anything is fetched.
    std::string path = "stale";
    Attachment a{"2", "f.pdf", "application/pdf", "base64", 100};
    EXPECT_EQ(download_attachment(nowhere, "", "", a, path), "That file has no id.");
    EXPECT_EQ(path, "");
    EXPECT_EQ(download_attachment(nowhere, "", "..\\1", a, path), "That file has no id.");
    a.section = "1.x";
    EXPECT_EQ(download_attachment(nowhere, "", "4", a, path), "That file has no id.");
    // The section becomes part of the FETCH command, and this one would end that command early and
    // start a second, so it is refused like any section that is not made of numbers and dots.
    a.section = "2])\r\nA1 LOGOUT";
    EXPECT_EQ(download_attachment(nowhere, "", "4", a, path), "That file has no id.");
    a.section = "2";
    // One byte over the limit of 20 * 1024 * 1024 = 20971520. The size is checked before the
    // mailbox is used; otherwise these settings would give a connection error instead.
    a.size = 20971521;
    EXPECT_EQ(download_attachment(nowhere, "", "4", a, path), "That file is too large to open from here.");

    QM_REQUIRE_PEERS();
    a.size = 20971520;  // the limit itself is fetched
    EXPECT_EQ(download_attachment(crafted_mailbox(), "", "4", a, path), "");
    EXPECT_EQ(file_bytes(path).substr(0, 14), "%PDF-1.4 file ");
    // The letter has no part 40, so no content comes back and nothing is saved.
    a.section = "40";
    EXPECT_EQ(download_attachment(crafted_mailbox(), "", "4", a, path), "The mailbox sent a short file.");

    // a data root that cannot hold folders: the path is given, the save refused
    std::string blocker = test_peers().dir + "/appdata-blocked";
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the data root is set to it.
    std::ofstream(blocker) << "a file where the folder should be";
    AppDataScope appdata(blocker);
    a.section = "2";
    EXPECT_EQ(download_attachment(crafted_mailbox(), "", "4", a, path), "Could not save the file.");
    EXPECT_NE(path.find("4-f.pdf"), std::string::npos) << path;
}

TEST(Attachments, WhatOtherMailersSendIsListedNamedAndDecoded) {
    QM_REQUIRE_PEERS();
    AppDataScope appdata(test_peers().dir + "/appdata");
    std::vector<Attachment> list;
    ASSERT_EQ(imap_list_attachments(crafted_mailbox(), "", "10", list), "");
    std::vector<std::string> names;
    for (const auto& a : list) names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"notes-long.txt", "tool.bin", "R\xc3\xa9sum\xc3\xa9 \xe2\x82\xac.pdf",
                                               "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln.pdf", "readme.txt",
                                               "Plans f\xc3\xbcr May.eml", "attachment.png"}));
    // The list is indexed up to 6 below, so the test has to stop here if it is shorter.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0].encoding, "quoted-printable");
    EXPECT_EQ(list[1].encoding, "x-uuencode");
    EXPECT_GT(list[1].size, 0);
    EXPECT_EQ(list[5].type, "message/rfc822");

    std::string notes;
    for (int i = 1; i <= 60; ++i) {
        char line[120];
        std::snprintf(line, sizeof line, "Line %03d of the notes: caf\xc3\xa9 = fine, and a long line that goes on and on.\r\n", i);
        notes += line;
    }
    notes.resize(notes.size() - 2);  // the line break before a boundary belongs to the boundary
    std::string tool;
    // With the tail these are 95 bytes, starting with a zero byte. That is more than the 45 a
    // uuencoded line usually holds, so the decoder has to join several lines.
    for (int i = 0; i < 90; ++i) tool += static_cast<char>(i);
    tool += "tail!";
    const std::string expected[] = {notes, tool, "%PDF-1.4 resume", "%PDF-1.4 greetings", "Read me first."};
    // The first five files are compared byte by byte; the attached letter and the picture after
    // them are checked separately.
    for (size_t i = 0; i < 5; ++i) {
        std::string path;
        ASSERT_EQ(download_attachment(crafted_mailbox(), "", "10", list[i], path), "") << list[i].name;
        EXPECT_EQ(file_bytes(path), expected[i]) << list[i].name;
    }
    std::string path;
    ASSERT_EQ(download_attachment(crafted_mailbox(), "", "10", list[5], path), "");
    // Only a phrase of the enclosed letter is looked for, because the saved file holds more than
    // its text.
    EXPECT_NE(file_bytes(path).find("The plans."), std::string::npos);
    ASSERT_EQ(download_attachment(crafted_mailbox(), "", "10", list[6], path), "");
    EXPECT_EQ(file_bytes(path), png_bytes());
}

TEST(Attachments, PicturesThePageShowsAreNoFiles) {
    QM_REQUIRE_PEERS();
    std::vector<Attachment> list;
    ASSERT_EQ(imap_list_attachments(crafted_mailbox(), "", "13", list), "");
    // Listing only the file that the page does not show also keeps its own section number, 3,
    // which a download needs.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "extra.png");
    EXPECT_EQ(list[0].section, "3");
}

TEST(Attachments, NamesInAnyScriptUnderAProfileOutsideTheCodePage) {
    QM_REQUIRE_PEERS();
    // a profile folder and a file name in a script that no Western code page holds
    const std::string profile = test_peers().dir + "/appdata-\xe6\xa1\x9c\xce\xb4";
    AppDataScope appdata(profile);
    Attachment a{"2", "\xe6\x96\x87\xe4\xbb\xb6 \xce\xb1\xce\xb2.pdf", "application/pdf", "base64", 100};
    std::string path;
    ASSERT_EQ(download_attachment(crafted_mailbox(), "", "4", a, path), "");
    EXPECT_EQ(path.substr(0, profile.size()), profile);
    // The two extra characters are the "4-" of the UID; the rest must be the name, byte for byte.
    EXPECT_EQ(path.substr(path.size() - a.name.size() - 2), "4-" + a.name);
    EXPECT_EQ(file_bytes(path).substr(0, 14), "%PDF-1.4 file ");
}
