/*
 * Checks the rules behind the settings windows as plain functions, with no window open. The
 * mailbox tests go from typed fields to MailSettings, then ask whether the login may be sent and
 * whether a saved password fits the typed hosts. The other groups cover the list of addresses to
 * pay as, the pixels of a QR picture, the geometry of the background framing window, and the text
 * of the autostart value. Most are tables of input and expected result, so a changed rule shows up
 * as the row that fails.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dialogs/background_framing.h"
#include "dialogs/mailbox_form.h"
#include "dialogs/pay_as_list.h"
#include "dialogs/qr_picture.h"
#include "dialogs/run_value.h"

namespace {

TEST(MailboxForm, GmailAddress) {
    struct Case {
        const char* address;
        bool gmail;
    } cases[] = {
        {"ann@gmail.com", true},         {"  ANN@GMail.COM\t", true}, {"a@b@gmail.com", true},
        {"ann@gmail.com@example.org", false}, {"ann@googlemail.com", false}, {"ann@mail.gmail.com", false},
        {"gmail.com", false},            {"", false},                 {"   ", false},
        {"ann@gmail.co", false},         {"@gmail.com", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_gmail_address(c.address), c.gmail) << c.address;
    MailboxPresets p = gmail_presets();
    EXPECT_EQ(p.imap_host, "imap.gmail.com");
    EXPECT_EQ(p.imap_port, "993");
    EXPECT_EQ(p.smtp_host, "smtp.gmail.com");
    EXPECT_EQ(p.smtp_port, "465");
    EXPECT_TRUE(p.tls);
}

TEST(MailboxForm, PortFields) {
    struct Case {
        const char* text;
        std::optional<int> port;
    } cases[] = {
        {"", 993},  {"0", 993},         {"x", 993},     {"-5", 993},    {"1", 1},         {"143", 143},
        {"65535", 65535}, {"65536", std::nullopt}, {"99999999999999999999", std::nullopt}, {"00025", 25},
    };
    // Text that gives no positive number falls back to the default, here 993. A number above 65535
    // is refused with nullopt instead, even when it is too long for an int, so a typing slip is
    // reported and not silently replaced.
    for (const Case& c : cases) EXPECT_EQ(port_from_field(c.text, 993), c.port) << c.text;
}

TEST(MailboxForm, FieldsAreRefusedWithoutChangingTheResult) {
    // The fields are address, password, incoming host and port, outgoing host and port, and TLS.
    // The blanks round the hosts and the empty outgoing port are there to be trimmed and filled
    // with 465.
    MailboxFields good{"ann@example.org", "pw", "  imap.example.org ", "143", "smtp.example.org\t", "", false};
    MailSettings s;
    EXPECT_EQ(read_mailbox_fields(good, s), "");
    EXPECT_EQ(s.imap_host, "imap.example.org");
    EXPECT_EQ(s.smtp_host, "smtp.example.org");
    EXPECT_EQ(s.imap_port, 143);
    EXPECT_EQ(s.smtp_port, 465);
    EXPECT_FALSE(s.tls);
    EXPECT_EQ(s.pass, "pw");

    struct Case {
        MailboxFields fields;
        const char* refusal;
    } cases[] = {
        {{"a@b", "", "imap example.org", "", "s", "", true}, "The incoming host cannot contain spaces."},
        {{"a@b", "", "i", "", "smtp.\texample.org", "", true}, "The outgoing host cannot contain spaces."},
        {{"a@b", "", "i", "70000", "s", "", true}, "The incoming port must be from 1 to 65535."},
        {{"a@b", "", "i", "993", "s", "65536", true}, "The outgoing port must be from 1 to 65535."},
    };
    for (const Case& c : cases) {
        // Each refusal starts from the accepted settings. Three of the rows have a valid incoming
        // host "i" and fail on a later field, so storing fields one by one while checking them
        // would show as a changed host.
        MailSettings kept = s;
        EXPECT_EQ(read_mailbox_fields(c.fields, kept), c.refusal);
        EXPECT_EQ(kept.imap_host, "imap.example.org") << c.refusal;
    }
}

TEST(MailboxForm, LoginsInTheClearStayOnThisComputer) {
    struct Case {
        const char *imap, *smtp;
        bool tls, may;
    } cases[] = {
        {"imap.example.org", "smtp.example.org", true, true},
        {"imap.example.org", "smtp.example.org", false, false},
        {"127.0.0.1", "localhost", false, true},
        {"127.10.20.30", "", false, true},
        {"LOCALHOST", "[::1]", false, true},
        {"127.0.0.1", "smtp.example.org", false, false},
        {"127.0.0.1.example.org", "", false, false},
        {"127.0.0", "", false, false},
        {"127.0.0.1234", "", false, false},
        {"localhost.example.org", "", false, false},
    };
    for (const Case& c : cases) {
        MailSettings s;
        s.imap_host = c.imap, s.smtp_host = c.smtp, s.tls = c.tls;
        // Without TLS each host that is filled in must be this computer: localhost, [::1] or a
        // full four-part 127.x.x.x address. An empty host is passed over. Names that merely begin
        // like a loopback address do not count, such as "127.0.0.1.example.org", nor does
        // "127.0.0.1234".
        EXPECT_EQ(login_may_travel(s), c.may) << c.imap << " " << c.smtp;
    }
}

TEST(MailboxForm, SavedPasswordOnlyForItsHosts) {
    // The login in use now; the list below holds earlier ones. Bob is there twice with different
    // hosts, and the match on hosts picks between his two passwords.
    SavedLogin current{"ann@example.org", "imap.example.org", "smtp.example.org", "now"};
    std::vector<SavedLogin> saved = {
        {"bob@example.org", "imap.example.org", "smtp.example.org", "old-bob"},
        {"Bob@Example.org", "mail.example.org", "mail.example.org", "new-bob"},
        {"cat@example.org", "imap.example.org", "smtp.example.org", ""},
    };
    struct Case {
        const char *user, *imap, *smtp, *pass;
        bool ask;
    } cases[] = {
        {"ANN@example.org", "IMAP.example.org ", "smtp.example.org", "now", false},
        {"ann@example.org", "evil.example.net", "smtp.example.org", "", true},
        {"ann@example.org", "imap.example.org", "evil.example.net", "", true},
        {"bob@example.org", "mail.example.org", "mail.example.org", "new-bob", false},
        {"bob@example.org", "imap.example.org", "smtp.example.org", "old-bob", false},
        {"bob@example.org", "other.example.org", "mail.example.org", "", true},
        {"cat@example.org", "imap.example.org", "smtp.example.org", "", false},
        {"dan@example.org", "imap.example.org", "smtp.example.org", "", false},
    };
    for (const Case& c : cases) {
        // User, incoming host and outgoing host must all match, without regard to letter case or
        // outer blanks. ask_again is set when a password is known for the user but for other
        // hosts. Cat has an empty password and Dan no entry, so for them there is nothing to ask
        // again about.
        PasswordChoice p = reusable_password(c.user, c.imap, c.smtp, current, saved);
        EXPECT_EQ(p.pass, c.pass) << c.user << " " << c.imap;
        EXPECT_EQ(p.ask_again, c.ask) << c.user << " " << c.imap;
    }
}

TEST(PayAsList, FillRule) {
    struct Case {
        std::vector<std::string> others;
        std::string alias, domain, pay_as;
        std::vector<std::string> items;
        int selected;
    } cases[] = {
        {{}, "", "", "x", {}, -1},
        {{"a@one.org", "b@two.org"}, "", "house.example", "B@TWO.org", {"a@one.org", "b@two.org"}, 1},
        {{"a@one.org"}, "ann", "house.example", "", {"a@one.org", "ann@house.example"}, 0},
        {{"a@one.org"}, "ann", "house.example", "Ann@House.Example", {"a@one.org", "ann@house.example"}, 1},
        {{"ANN@house.example"}, "ann", "house.example", "ann@house.example", {"ANN@house.example"}, 0},
        {{"a@one.org", "A@one.org"}, "", "", "a@ONE.org", {"a@one.org", "A@one.org"}, 1},
        {{"a@one.org"}, "ann", "", "ann@", {"a@one.org"}, 0},
    };
    for (const Case& c : cases) {
        PayAsList l = pay_as_list(c.others, c.alias, c.domain, c.pay_as);
        EXPECT_EQ(l.items, c.items) << c.pay_as;
        EXPECT_EQ(l.selected, c.selected) << c.pay_as;
    }
}

TEST(QrPicture, SizesAndPixels) {
    // Modules are 4 px at 96 DPI and grow with it, but are at least 3 px: 48 DPI would give 2 and
    // is raised.
    EXPECT_EQ(qr_module_px(96), 4);
    EXPECT_EQ(qr_module_px(120), 5);
    EXPECT_EQ(qr_module_px(144), 6);
    EXPECT_EQ(qr_module_px(48), 3);
    EXPECT_EQ(qr_module_px(60), 3);
    // Two light modules are added on each side, so 33 modules of 4 px make (33 + 4) * 4 = 148. A
    // side above 1600 px gives 0, meaning no picture, and so do a size of 1 x 1 or no modules.
    EXPECT_EQ(qr_picture_side(33, 4), 148);
    EXPECT_EQ(qr_picture_side(21, 3), 75);
    EXPECT_EQ(qr_picture_side(177, 9), 0);  // 1629 px
    EXPECT_EQ(qr_picture_side(177, 8), 1448);
    EXPECT_EQ(qr_picture_side(1, 1), 0);
    EXPECT_EQ(qr_picture_side(0, 4), 0);

    // a 3 x 3 grid with its centre and its top-left module dark, 2 px modules: 14 x 14 pixels
    std::vector<bool> grid = {true, false, false, false, true, false, false, false, false};
    std::vector<uint32_t> px = qr_pixels(grid, 3, 2);
    ASSERT_EQ(px.size(), 14u * 14u);
    // Rows lie one after another from the top. at takes x first, while the module pairs named
    // below are row first: at(6, 4) is row 0, column 1. The first module starts after 2 * 2 = 4
    // light pixels.
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 14 + x]; };
    EXPECT_EQ(at(0, 0), 0xFFFFFFFFu);  // quiet zone
    EXPECT_EQ(at(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(at(4, 4), 0xFF000000u);  // module (0, 0)
    EXPECT_EQ(at(5, 5), 0xFF000000u);
    EXPECT_EQ(at(6, 4), 0xFFFFFFFFu);  // module (0, 1)
    EXPECT_EQ(at(6, 6), 0xFF000000u);  // centre
    EXPECT_EQ(at(7, 7), 0xFF000000u);
    EXPECT_EQ(at(13, 13), 0xFFFFFFFFu);
    // Nine cells cannot be a 2 x 2 grid, so a grid that does not match its size gives no pixels.
    EXPECT_TRUE(qr_pixels(grid, 2, 2).empty());
}

TEST(BackgroundFraming, PreviewSize) {
    struct Case {
        int mw, mh, w, h;
    } cases[] = {
        {1180, 700, 460, 272},  // the default ratio
        {0, 0, 460, 272},       // no main window
        {80, 500, 460, 272},    // a side of 80 or less: the default ratio
        {4000, 400, 460, 140},  // very wide: the height's minimum
        {800, 1600, 240, 280},  // tall: 280 high, width 140, raised to 240
        {1000, 1000, 280, 280},
        {1600, 900, 460, 258},
    };
    for (const Case& c : cases) {
        // The width starts at 460 and the height follows the main window's ratio, rounded down:
        // 460 * 900 / 1600 = 258. The height is held between 140 and 280; when 280 caps it, the
        // width is worked out anew, so 1000 x 1000 gives 280 x 280.
        PreviewSize p = preview_size_for(c.mw, c.mh);
        EXPECT_EQ(p.w, c.w) << c.mw << "x" << c.mh;
        EXPECT_EQ(p.h, c.h) << c.mw << "x" << c.mh;
    }
    FramingLayout l = framing_layout({460, 272});
    // The width is the preview plus 18 on each side. A narrow preview meets the least width of 412
    // and is centred in it: (412 - 240) / 2 = 86.
    EXPECT_EQ(l.client_w, 496);
    EXPECT_EQ(l.preview_x, 18);
    EXPECT_EQ(l.buttons_y, 352);
    EXPECT_EQ(l.client_h, 480);
    FramingLayout narrow = framing_layout({240, 280});
    EXPECT_EQ(narrow.client_w, 412);
    EXPECT_EQ(narrow.preview_x, 86);
}

TEST(BackgroundFraming, OffsetsStayInRange) {
    float x = 0;
    for (int i = 0; i < 5; ++i) x = clamp_offset(x + kOffsetStep);
    // Repeated float steps of 0.08 add up inexactly, so this needs a tolerance. The clamped end is
    // exactly 1 and can be compared directly.
    EXPECT_NEAR(x, 0.4f, 1e-5);
    for (int i = 0; i < 20; ++i) x = clamp_offset(x + kOffsetStep);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(clamp_offset(-3.0f), -1.0f);
    // Comparisons with NaN are false, so a plain range check could let it through. Here it must
    // come out as the lower end.
    EXPECT_EQ(clamp_offset(std::nanf("")), -1.0f);
    // The arguments are the offset at the start, the start and present position, and the preview's
    // extent: -0.5 + (470 - 10) / 460 = 0.5.
    EXPECT_NEAR(dragged_offset(-0.5f, 10, 470, 460), 0.5f, 1e-5);  // the full width moves by 1
    EXPECT_EQ(dragged_offset(0.5f, 10, 470, 460), 1.0f);
    EXPECT_EQ(dragged_offset(0.0f, 400, -900, 460), -1.0f);
    // An extent of 0 leaves the offset as it was instead of dividing by it.
    EXPECT_EQ(dragged_offset(0.25f, 0, 100, 0), 0.25f);
}

TEST(BackgroundFraming, CopyExtension) {
    struct Case {
        const char *path, *ext;
    } cases[] = {
        {"C:\\Pictures\\sea.jpeg", ".jpeg"}, {"C:\\Pictures\\sea.tar.PNG", ".PNG"},
        {"C:\\Pictures\\.hidden", ""},        {"C:\\Pictures\\noext", ""},
        {"C:\\Pic.tures\\noext", ""},         {"sea.abcdefgh", ".img"},
        {"sea.abcdefg", ".abcdefg"},          {"C:/pics/sea.gif", ".gif"},
        {"sea.\xC3\xA9\xC3\xA9\xC3\xA9", ".\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    // Only a dot inside the file name counts, and not one that starts it. The extension keeps its
    // letter case and may have 8 bytes with its dot: ".abcdefg" stays, while ".abcdefgh" becomes
    // ".img".
    for (const Case& c : cases) EXPECT_EQ(background_extension(c.path), c.ext) << c.path;
}

TEST(RunValue, Texts) {
    // The quotes keep a path with spaces together as one program name. An empty path gives empty
    // text, not a pair of quotes.
    EXPECT_EQ(quoted_program_path(L"C:\\Apps\\QuilletMail.exe"), L"\"C:\\Apps\\QuilletMail.exe\"");
    EXPECT_EQ(quoted_program_path(L""), L"");
    EXPECT_TRUE(names_old_program(L"\"C:\\Old\\PENNART.EXE\" /min"));
    EXPECT_TRUE(names_old_program(L"c:\\old\\pennart.exe"));
    EXPECT_FALSE(names_old_program(L"\"C:\\Apps\\QuilletMail.exe\""));
    // The file name alone is compared, so a folder with the old name does not count.
    EXPECT_FALSE(names_old_program(L"C:\\pennart\\run.exe"));
}

}  // namespace
