/*
 * Checks how blocks of markup are cut out of a text, how remote addresses in it are noticed, and
 * how letter keys and the page's special links are built. The removal and search cases work on
 * plain strings alone. The last test depends on shared state: it sets view_host_name first, then
 * looks for the calendar address built from it in the anchors that add_calendar_anchors writes.
 */
#include "view/remote_content.h"

#include "view/page_text.h"
#include "view/view_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RemoteContent, TagRemovals) {
    // Both blocks go, though one is in capitals and the other has no end tag: a missing end cuts
    // through to the end of the text, so the 2 is lost and "ab" is left.
    std::string text = "a<SCRIPT x>1</script>b<script>2";
    remove_tag_blocks(text, "<script", "</script>");
    EXPECT_EQ(text, "ab");
    text = "<link a><p><LINK b>";
    remove_tag_blocks(text, "<link", ">");
    EXPECT_EQ(text, "<p>");
}

TEST(RemoteContent, RemoteAddressesAreFound) {
    struct Case {
        const char* doc;
        bool remote;
    };
    const Case cases[] = {
        {"<img src = 'https://x.example/a.png'>", true},
        {"<div style=\"background: url( //x.example/a.png)\">", true},
        {"<div style=\"background:url(//x.example/a.png)\">", true},
        {"<table background=\"http://x.example/b.gif\">", true},
        {"<img srcset=\"https://x.example/a.png 2x\">", true},
        {"<video poster=http://x.example/p.jpg>", true},
        {"<style>@import \"https://x.example/s.css\";</style>", true},
        {"<link rel=stylesheet href=\"//x.example/s.css\">", true},
        {"<link rel=icon href=\"cid:x\">", false},
        {"<img src=cid:part1.abc>", false},
        {"see https://x.example/ for more", false},
        {"<a href=\"https://x.example/\">x</a>", false},
        {"<img src=\n\"https://x.example/a.png\">", false},  // a line break ends the skip
    };
    for (const Case& c : cases) EXPECT_EQ(has_remote_content(ascii_lower(c.doc)), c.remote) << c.doc;
}

TEST(RemoteContent, LetterKeysAddressesAndCalendarAnchors) {
    Letter l;
    l.owner = "me@example.com";
    l.folder = "INBOX";
    l.uid = "42";
    l.message_id = "<m@x>";
    l.date = "Mon";
    l.subject = "Hi";
    EXPECT_EQ(letter_key(l), "me@example.com|INBOX|42|<m@x>");
    // With uid and message_id both empty, the date and subject are added to tell letters apart.
    // The two empty parts leave three bars in a row before Mon.
    l.uid.clear();
    l.message_id.clear();
    EXPECT_EQ(letter_key(l), "me@example.com|INBOX|||Mon|Hi");

    view_host_name = "page.test";
    std::string pictures = pictures_address(), calendar = calendar_address();
    EXPECT_EQ(pictures, pictures_address());
    ASSERT_EQ(pictures.size(), std::string("https://page.test/pictures/").size() + 32);
    EXPECT_EQ(pictures.rfind("https://page.test/pictures/", 0), 0u);
    EXPECT_EQ(calendar.rfind("https://page.test/calendar/", 0), 0u);
    EXPECT_NE(pictures.substr(pictures.size() - 32), calendar.substr(calendar.size() - 32));
    EXPECT_EQ(pictures.find_first_not_of("0123456789abcdef", pictures.size() - 32), std::string::npos);

    const std::string anchor = " <a href=\"" + calendar + "\">add to calendar</a>";
    const std::string once = "A calendar notice has been added." + anchor + "\r\nDate: 2027-01-02\r\n";
    EXPECT_EQ(add_calendar_anchors("A calendar notice has been added.\r\nDate: 2027-01-02\r\n"), once);
    // Text that already has its anchor comes back unchanged, so a second pass adds no second link.
    EXPECT_EQ(add_calendar_anchors(once), once);
    EXPECT_EQ(add_calendar_anchors("A calendar notice has been added.A calendar notice has been added."),
              "A calendar notice has been added." + anchor + "A calendar notice has been added." + anchor);
}

}  // namespace
