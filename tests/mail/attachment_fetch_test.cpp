#include "mail/attachment_fetch.h"

#include "wallet/data_root.h"

#include <gtest/gtest.h>

TEST(AttachmentData, LiteralContent) {
    std::string c;
    EXPECT_TRUE(literal_content("* 1 FETCH (UID 5 BODY[2] {5}\r\nhello)\r\npn3 OK\r\n", c));
    EXPECT_EQ(c, "hello");
    EXPECT_FALSE(literal_content("* 1 FETCH (BODY[2] {5}\r\nhell", c));
    EXPECT_FALSE(literal_content("* 1 FETCH (BODY[2] {5\r\nhello", c));
    EXPECT_FALSE(literal_content("* 1 FETCH (BODY[2] {99999999999999999999}\r\nhello", c));
    EXPECT_TRUE(literal_content("no literal here", c));
    EXPECT_EQ(c, "no literal here");
    EXPECT_TRUE(literal_content("{0}\r\n", c));
    EXPECT_EQ(c, "");
}

TEST(AttachmentData, SignaturesAndDecoding) {
    EXPECT_TRUE(looks_like_binary_file("%PDF-1.4"));
    EXPECT_TRUE(looks_like_binary_file("PK"));
    EXPECT_TRUE(looks_like_binary_file("\x89PNG"));
    EXPECT_FALSE(looks_like_binary_file("\x89P"));
    EXPECT_TRUE(looks_like_binary_file("\xFF\xD8\xFF"));
    EXPECT_FALSE(looks_like_binary_file("\xFF\xD8"));
    EXPECT_TRUE(looks_like_binary_file("GIF89a"));
    EXPECT_FALSE(looks_like_binary_file("%PDF"));

    // declared Base64 decodes; 32 decoded bytes or fewer stay as the Base64 that came
    std::string long_b64 = "JVBERi0xLjQgYSBsb25nZXIgZmlsZSB0aGFuIHRoaXJ0eS10d28gYnl0ZXM=\r\n";
    EXPECT_EQ(decode_attachment_data(long_b64, "base64"), "%PDF-1.4 a longer file than thirty-two bytes");
    std::string short_b64 = "dHdlbnR5IHNob3J0IGJ5dGVzISE=\r\n";
    EXPECT_EQ(decode_attachment_data(short_b64, "base64"), short_b64);
    // undeclared, but clearly Base64
    std::string undeclared(400, 'A');
    EXPECT_EQ(decode_attachment_data(undeclared, ""), std::string(300, '\0'));
    // a PDF sent as 8bit stays as it is, also when declared otherwise
    std::string pdf = "%PDF-1.4\r\nAAAA\r\n";
    EXPECT_EQ(decode_attachment_data(pdf, "base64"), pdf);
    EXPECT_EQ(decode_attachment_data("a =3D b", "quoted-printable"), "a = b");
    EXPECT_EQ(decode_attachment_data("plain words", ""), "plain words");
}

TEST(AttachmentData, SafeWindowsNames) {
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
    for (int i = 0; i < 100; ++i) long_name += "\xc3\xa9";  // 200 bytes
    std::string cut = safe_attachment_name(long_name + ".pdf");
    EXPECT_LE(cut.size(), 150u);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");
    EXPECT_EQ((cut.size() - 4) % 2, 0u) << "a character was split";
}

TEST(AttachmentData, SavedPathStaysInTheFilesFolder) {
    std::string folder = attachment_folder();
#ifdef _WIN32
    EXPECT_EQ(folder, data_root() + "\\pennart\\files");
    const std::string sep = "\\";
#else
    EXPECT_EQ(folder, data_root() + "/pennart/files");
    const std::string sep = "/";
#endif
    EXPECT_EQ(attachment_path("812", "report.pdf"), folder + sep + "812-report.pdf");
    EXPECT_EQ(attachment_path("7", "..\\..\\x.exe"), folder + sep + "7-.._.._x.exe");
    EXPECT_EQ(attachment_path("7", ""), folder + sep + "7-attachment");
    // a name in a character the file system's code page has is kept as that character
    std::string p = attachment_path("9", "caf\xc3\xa9.txt");
    EXPECT_EQ(p.substr(0, folder.size() + 1), folder + sep);
    EXPECT_EQ(p.find(sep, folder.size() + 1), std::string::npos);
}
