#include "view/attachment_strip.h"

#include "core/app_state.h"
#include "mail/attachment_fetch.h"
#include "mail/bodystructure.h"
#include "mail/crafted_peers.h"
#include "support/expired_gmail_token.h"
#include "view/attachment_rules.h"
#include "view/letter_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

Attachment file(const std::string& name, const std::string& type = "application/pdf", int32_t size = 2000) {
    return Attachment{"2", name, type, "base64", size};
}

// The main window's side as the strip sees it: one view list, a selection, the status line, and
// workers and posts that the test runs or inspects.
class Strip : public testing::Test {
protected:
    void SetUp() override {
        clear_shown_attachments();
        attachment_busy = false;
        live_letters.clear();
        user = "dora";
        view_hooks = LetterViewHooks{};
        view_hooks.selected_letter = [this]() -> Letter* {
            return selected < 0 ? nullptr : &live_letters[static_cast<size_t>(selected)];
        };
        view_hooks.set_status = [this](const std::string& t) { status = t; };
        view_hooks.layout = [this] { ++layouts; };
        view_hooks.redraw_attachment_strip = [this] { ++redraws; };
        view_hooks.start_worker = [this](std::function<void()> body) {
            if (!threads_start) return false;
            workers.push_back(std::move(body));
            return true;
        };
        view_hooks.post = [this](unsigned message, void* record) {
            posted.push_back({message, record});
            return true;
        };
        view_hooks.open_saved_file = [this](const std::string& path) {
            opened.push_back(path);
            return open_answer;
        };
    }
    void TearDown() override {
        view_hooks = LetterViewHooks{};
        for (auto& [message, record] : posted) {
            if (message == kAttachmentListMessage) delete static_cast<AttachmentListResult*>(record);
            if (message == kAttachmentOpenMessage) delete static_cast<AttachmentOpenResult*>(record);
        }
        clear_shown_attachments();
        attachment_busy = false;
    }
    Letter& add(const std::string& uid, const std::string& folder = "") {
        Letter l = init_letter();
        l.uid = uid;
        l.folder = folder;
        live_letters.push_back(l);
        return live_letters.back();
    }
    AttachmentListResult* result(const std::string& uid, std::vector<Attachment> list, const std::string& folder = "INBOX",
                                 const std::string& account = "dora") {
        auto* r = new AttachmentListResult;
        r->uid = uid;
        r->folder = folder;
        r->user = account;
        r->attachments = std::move(list);
        return r;
    }
    void apply(AttachmentListResult* r) { apply_attachment_list_result(r, {&live_letters}); }

    int selected = -1, layouts = 0, redraws = 0;
    bool threads_start = true;
    std::string status, open_answer;
    std::vector<std::string> opened;
    std::vector<std::function<void()>> workers;
    std::vector<std::pair<unsigned, void*>> posted;
};

TEST(AttachmentChips, LayoutStopsAtTheFirstChipThatDoesNotFit) {
    const ChipRect strip{100, 50, 400, 86};
    // chips of 16 px plus the label, 8 px apart, from 8 px in; the limit is 392
    auto rects = layout_attachment_chips(strip, {100, 100, 20, 10}, 96);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0].left, 108);
    EXPECT_EQ(rects[0].right, 224);
    EXPECT_EQ(rects[0].top, 56);
    EXPECT_EQ(rects[0].bottom, 80);
    EXPECT_EQ(rects[1].left, 232);
    EXPECT_EQ(rects[1].right, 348);
    EXPECT_FALSE(rects[2].empty());  // 356..392 ends exactly on the limit
    EXPECT_EQ(rects[2].right, 392);
    EXPECT_TRUE(rects[3].empty());  // would pass it
    // a chip that does not fit hides the later ones even when they would
    rects = layout_attachment_chips(strip, {100, 300, 5}, 96);
    EXPECT_FALSE(rects[0].empty());
    EXPECT_TRUE(rects[1].empty());
    EXPECT_TRUE(rects[2].empty());
    // widening the strip brings them back
    rects = layout_attachment_chips(ChipRect{100, 50, 800, 86}, {100, 300, 5}, 96);
    EXPECT_FALSE(rects[2].empty());
    // spacing scales with the DPI, the label width does not
    rects = layout_attachment_chips(ChipRect{0, 0, 1000, 72}, {50}, 192);
    EXPECT_EQ(rects[0].left, 16);
    EXPECT_EQ(rects[0].right, 16 + 32 + 50);
    EXPECT_EQ(rects[0].top, 12);
    EXPECT_EQ(rects[0].bottom, 60);
    // a strip without height gives no chips
    EXPECT_TRUE(layout_attachment_chips(ChipRect{0, 0, 1000, 0}, {50}, 96)[0].empty());
    EXPECT_FALSE(ChipRect{}.contains(0, 0));
    EXPECT_TRUE((ChipRect{10, 10, 20, 20}).contains(10, 19));
    EXPECT_FALSE((ChipRect{10, 10, 20, 20}).contains(20, 10));
}

TEST_F(Strip, ListIsAskedOnceAndRefusedFilesNeverShow) {
    add("7");
    selected = 0;
    fetch_attachment_list(&live_letters[0], 0);
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_TRUE(live_letters[0].attachments_known);
    EXPECT_TRUE(shown_attachments.empty());

    apply(result("7", {file("setup.exe"), file("report.pdf"), file("x.pdf", "application/x-msdownload"),
                       file("report.exe.pdf")}));
    ASSERT_EQ(shown_attachments.size(), 1u);
    EXPECT_EQ(shown_attachments[0].name, "report.pdf");
    EXPECT_EQ(layouts, 1);  // the strip appeared
    EXPECT_EQ(live_letters[0].attachments.size(), 1u);

    // showing it again uses the stored list and asks nothing
    clear_shown_attachments();
    fetch_attachment_list(&live_letters[0], 0);
    EXPECT_EQ(workers.size(), 1u);
    EXPECT_EQ(shown_attachments.size(), 1u);

    // a Skrit letter, a letter without uid and no letter empty the strip
    Letter skrit = init_letter();
    skrit.folder = "skrit";
    skrit.uid = "9";
    fetch_attachment_list(&skrit, 1);
    EXPECT_TRUE(shown_attachments.empty());
    shown_attachments = {file("a.pdf")};
    fetch_attachment_list(nullptr, -1);
    EXPECT_TRUE(shown_attachments.empty());
    EXPECT_EQ(workers.size(), 1u);
}

TEST_F(Strip, ResultsGoToTheirOwnLettersAndAccount) {
    add("7");
    add("7", "Work");
    add("8");
    Letter& draft = add("7", "draft");
    draft.attachments_known = false;
    selected = 2;  // the user moved on to letter 8
    shown_attachments = {file("old.pdf")};

    apply(result("7", {file("a.pdf")}));
    EXPECT_EQ(live_letters[0].attachments.size(), 1u);
    EXPECT_TRUE(live_letters[0].attachments_known);
    EXPECT_TRUE(live_letters[1].attachments.empty());  // same uid, another folder
    EXPECT_FALSE(live_letters[3].attachments_known);   // drafts keep no list
    ASSERT_EQ(shown_attachments.size(), 1u);
    EXPECT_EQ(shown_attachments[0].name, "old.pdf");  // the strip of letter 8 stays
    EXPECT_EQ(layouts + redraws, 0);

    // a result of a mailbox that is no longer active is dropped
    apply(result("8", {file("b.pdf")}, "INBOX", "somebody"));
    EXPECT_TRUE(live_letters[2].attachments.empty());
    // an empty folder means the inbox; the strip is redrawn when it keeps chips
    apply(result("8", {file("b.pdf"), file("c.pdf")}, "", "DORA"));
    EXPECT_EQ(shown_attachments.size(), 2u);
    EXPECT_EQ(redraws, 1);
    // and laid out again when it goes away
    apply(result("8", {}));
    EXPECT_TRUE(shown_attachments.empty());
    EXPECT_EQ(layouts, 1);
    apply(nullptr);
}

TEST_F(Strip, OpeningRefusesAndIgnoresAsItShould) {
    add("7");
    selected = 0;
    shown_attachments = {file("run.exe"), file("big.zip", "application/zip", kMaxOpenedAttachment + 1),
                         file("fine.pdf"), file("page", "text/html")};
    open_attachment(0);
    EXPECT_EQ(status, "That file is not opened from mail.");
    open_attachment(3);
    EXPECT_EQ(status, "That file is not opened from mail.");
    open_attachment(1);
    EXPECT_EQ(status, "That file is too large to open from here.");
    open_attachment(9);  // outside the strip
    EXPECT_TRUE(workers.empty());

    open_attachment(2);
    EXPECT_EQ(status, "Opening the attachment.");
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_TRUE(attachment_busy);
    status.clear();
    open_attachment(2);  // a second click while fetching says nothing
    EXPECT_EQ(workers.size(), 1u);
    EXPECT_EQ(status, "");

    apply_attachment_open_result(new AttachmentOpenResult{"Could not save the file.", ""});
    EXPECT_FALSE(attachment_busy);
    EXPECT_EQ(status, "Could not save the file.");
    EXPECT_TRUE(opened.empty());
    apply_attachment_open_result(new AttachmentOpenResult{"", "C:\\files\\7-fine.pdf"});
    EXPECT_EQ(opened, std::vector<std::string>{"C:\\files\\7-fine.pdf"});
    EXPECT_EQ(status, "Attachment opened.");
    open_answer = "That file is not opened from mail.";  // the system's policy said no
    apply_attachment_open_result(new AttachmentOpenResult{"", "C:\\files\\7-fine.pdf"});
    EXPECT_EQ(status, "That file is not opened from mail.");
}

// Names that pass as they stand in the letter but are saved as a program: a control byte dropped,
// a long name cut just behind ".exe".
TEST_F(Strip, NamesAreJudgedAsTheyAreSaved) {
    const std::string long_name = std::string(146, 'a') + ".exe" + std::string(30, 'b');
    ASSERT_EQ(long_name.size(), 180u);
    auto part = [](const std::string& disposition) {
        return "(\"APPLICATION\" \"OCTET-STREAM\" NIL NIL NIL \"BASE64\" 2000 NIL (\"ATTACHMENT\" (" + disposition +
               ")) NIL)";
    };
    const std::string reply = "* 3 FETCH (UID 7 BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"UTF-8\") NIL NIL \"7BIT\" 10 1 NIL NIL NIL)" +
                              part("\"FILENAME*\" \"utf-8''invoice.ex%01e\"") +
                              part("\"FILENAME*\" \"utf-8''invoice.exe%7F\"") + part("\"FILENAME\" \"" + long_name + "\"") +
                              part("\"FILENAME\" \"invoice.pdf\"") + " \"MIXED\" (\"BOUNDARY\" \"b\") NIL NIL))\r\n";
    std::vector<Attachment> read;
    size_t pos = reply.find('(', reply.find("BODYSTRUCTURE"));
    collect_attachments(reply, pos, "", read);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].name, std::string("invoice.ex\x01" "e"));
    EXPECT_EQ(read[1].name, "invoice.exe\x7f");
    EXPECT_EQ(read[2].name, long_name);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(is_dangerous_extension(read[i].name)) << "the letter's own name passes: " << i;
        const std::string saved = safe_attachment_name(read[i].name);
        EXPECT_EQ(saved.substr(saved.size() - 4), ".exe") << "but it is saved as a program: " << i;
    }

    add("7");
    selected = 0;
    apply(result("7", read));
    ASSERT_EQ(shown_attachments.size(), 1u);
    EXPECT_EQ(shown_attachments[0].name, "invoice.pdf");
    // a chip that reached the strip by another way is refused at the click as well
    shown_attachments = read;
    for (size_t i = 0; i < 3; ++i) {
        status.clear();
        open_attachment(i);
        EXPECT_EQ(status, "That file is not opened from mail.") << i;
    }
    EXPECT_TRUE(workers.empty());
    open_attachment(3);
    ASSERT_EQ(workers.size(), 1u);
}

TEST_F(Strip, AWorkerThatCannotStartLeavesNothingBusy) {
    add("7");
    selected = 0;
    threads_start = false;
    fetch_attachment_list(&live_letters[0], 0);
    EXPECT_FALSE(live_letters[0].attachments_known);  // the next showing asks again
    shown_attachments = {file("fine.pdf")};
    open_attachment(0);
    EXPECT_FALSE(attachment_busy);
    EXPECT_EQ(status, "The attachment could not be fetched. Try again.");
}

TEST_F(Strip, WorkersListAndSaveFromTheServer) {
    QM_REQUIRE_PEERS();
    AppDataScope appdata(test_peers().dir + "/appdata-strip");
    std::unique_ptr<AttachmentListResult> list(run_attachment_list(AttachmentListJob{crafted_mailbox(), "INBOX", "5", 3}));
    EXPECT_EQ(list->tag, 3);
    EXPECT_EQ(list->user, "dora");
    ASSERT_EQ(list->attachments.size(), 5u);
    EXPECT_EQ(list->attachments[2].name, "plain.pdf");

    std::unique_ptr<AttachmentOpenResult> saved(
        run_attachment_open(AttachmentOpenJob{crafted_mailbox(), "INBOX", "5", list->attachments[2], "plain.pdf"}));
    EXPECT_EQ(saved->error, "");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(saved->path)));
    // a file saved under another name than the judged one is not handed on to be opened
    for (const char* judged : {"other.pdf", "", "lain.pdf"}) {
        std::unique_ptr<AttachmentOpenResult> other(
            run_attachment_open(AttachmentOpenJob{crafted_mailbox(), "INBOX", "5", list->attachments[2], judged}));
        EXPECT_EQ(other->error, "That file is not opened from mail.") << judged;
        EXPECT_EQ(other->path, "") << judged;
    }

    // an unreachable server leaves the list empty and the open with its sentence and no path
    std::unique_ptr<AttachmentListResult> none(run_attachment_list(AttachmentListJob{nowhere(), "INBOX", "5", 0}));
    EXPECT_TRUE(none->attachments.empty());
    std::unique_ptr<AttachmentOpenResult> failed(
        run_attachment_open(AttachmentOpenJob{nowhere(), "INBOX", "5", list->attachments[2], "plain.pdf"}));
    EXPECT_NE(failed->error, "");
    EXPECT_EQ(failed->path, "");
}

TEST_F(Strip, WorkersRefreshARunOutGmailTokenAndKeepItBeforeTheirLogin) {
    QM_REQUIRE_PEERS();
    AppDataScope appdata(test_peers().dir + "/appdata-strip-gmail");
    ExpiredGmailToken gmail("dora", 2);
    std::unique_ptr<AttachmentListResult> list(
        run_attachment_list(AttachmentListJob{gmail.settings(crafted_mailbox()), "INBOX", "5", 3, gmail.sign_in()}));
    ASSERT_EQ(list->attachments.size(), 5u);
    gmail.expect_refreshed_and_stored(1);

    gmail.expire();
    std::unique_ptr<AttachmentOpenResult> saved(run_attachment_open(AttachmentOpenJob{
        gmail.settings(crafted_mailbox()), "INBOX", "5", list->attachments[2], "plain.pdf", gmail.sign_in()}));
    EXPECT_EQ(saved->error, "");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(saved->path)));
    gmail.expect_refreshed_and_stored(2);
}

}  // namespace
