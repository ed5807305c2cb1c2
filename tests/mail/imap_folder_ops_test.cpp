/*
 * These tests run the operations that change mail: moving a letter to the Trash and back, marking
 * it, and deleting it for good. Real mailboxes show the resulting state through searches, while
 * scripted servers show through their log which commands went out and in what order. Common to all
 * is that a letter is left alone when its id is malformed, its folder was renumbered or no copy of
 * it could be made. Requests are checked before a connection is opened.
 */
#include "mail/imap_folder_ops.h"

#include "imap_peers.h"
#include "mail/imap_folders.h"

#include <gtest/gtest.h>

namespace {

// The id goes in exactly as given, angle brackets or not, and the subject later tells which
// letters survived.
std::string letter(const std::string& message_id, const std::string& subject) {
    return "From: Bob <bob@example.test>\r\nTo: qm@example.test\r\nSubject: " + subject + "\r\nMessage-ID: " +
           message_id + "\r\n\r\nbody\r\n";
}

TEST(ImapFolderOps, TrashCopiesFirstAndRestoreClearsTheFlag) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({"Trash"});
    box.append("INBOX", letter("<t1@example.test>", "one"));
    box.append("INBOX", letter("<t2@example.test>", "two"));
    uint64_t first = box.uids("INBOX").front();
    std::string uid = std::to_string(first);
    // An empty folder name stands for the INBOX, as the search on the next line shows.
    ASSERT_EQ(imap_trash_or_restore(box.settings, "", uid, true), "");
    // The original is only flagged and stays in the INBOX, which is what makes the restore below
    // possible. A search with both words finds letters that carry both flags.
    EXPECT_EQ(box.uids("INBOX", "DELETED SEEN"), std::vector<uint64_t>{first});
    EXPECT_EQ(box.uids("Trash").size(), 1u);
    ASSERT_EQ(imap_trash_or_restore(box.settings, "INBOX", uid, false), "");
    EXPECT_TRUE(box.uids("INBOX", "DELETED").empty());
    EXPECT_EQ(box.uids("Trash").size(), 1u);  // the copy stays in the Trash
    // The id must consist of digits alone; "1x" is refused and not read as 1.
    EXPECT_EQ(imap_trash_or_restore(box.settings, "", "1x", true), kNoLetterId);
    EXPECT_EQ(imap_trash_or_restore(box.settings, "", "", false), kNoLetterId);
}

TEST(ImapFolderOps, TrashFindsTheFolderByAttributeOrName) {
    QM_REQUIRE_PEERS();
    // "Deleted Items" by name: the copies to Trash and INBOX.Trash are refused first
    OwnMailbox named({"Deleted Items"});
    named.append("INBOX", letter("<n1@example.test>", "n"));
    ASSERT_EQ(imap_trash_or_restore(named.settings, "", std::to_string(named.uids("INBOX").front()), true), "");
    EXPECT_EQ(named.uids("Deleted Items").size(), 1u);

    // scripted: a \Trash folder with a name of its own
    MailSettings marked = scripted_imap("bigtrash");
    ASSERT_EQ(imap_trash_or_restore(marked, "", "7", true), "");
    auto log = scripted_log(marked);
    EXPECT_EQ(count_starting(log, "UID COPY 7 \"Bin Folder\""), 1);
    // One copy in total means that the marked folder was used at once, without trying the usual
    // names first.
    EXPECT_EQ(count_starting(log, "UID COPY"), 1);
    // The flags must be the last command: set before the copy, they would leave a letter marked as
    // deleted with no copy if the copy failed.
    EXPECT_EQ(log.back(), "UID STORE 7 +FLAGS (\\Deleted \\Seen)");
}

TEST(ImapFolderOps, NoTrashFolderLeavesTheLetterAlone) {
    QM_REQUIRE_PEERS();
    MailSettings none = scripted_imap("notrash");
    EXPECT_EQ(imap_trash_or_restore(none, "", "7", true), kNoTrashCopy);
    auto log = scripted_log(none);
    // Four names are tried and refused. Without a copy no flag may be set, so the letter stays as
    // it was.
    EXPECT_EQ(count_starting(log, "UID COPY 7 "), 4);
    EXPECT_EQ(count_starting(log, "UID STORE"), 0);
}

TEST(ImapFolderOps, RenumberedFolderIsNeverTouched) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({"Trash"});
    box.append("INBOX", letter("<r1@example.test>", "r"));
    uint64_t first = box.uids("INBOX").front();
    std::string uid = std::to_string(first);
    // UIDs are valid only together with this number; after a change the same UID may belong to
    // another letter.
    uint64_t validity = box.validity("INBOX");
    ASSERT_NE(validity, 0u);
    // One more than the real value plays the part of a folder renumbered since the letter was
    // listed.
    EXPECT_EQ(imap_trash_or_restore(box.settings, "", uid, true, validity + 1), kFolderRenumbered);
    std::string reply;
    EXPECT_EQ(imap_run_in_folder(box.settings, "", {LetterAction::mark_seen, uid, {}}, reply, validity + 1),
              kFolderRenumbered);
    EXPECT_EQ(imap_delete_by_message_id(box.settings, {{uid, "", "", validity + 1}}), kFolderRenumbered);
    // Checks all three refused calls at once: neither the read mark nor the deleted flag was set.
    EXPECT_EQ(box.uids("INBOX", "UNSEEN UNDELETED"), std::vector<uint64_t>{first});
    EXPECT_TRUE(box.uids("Trash").empty());
    // with the right number the same call goes through
    EXPECT_EQ(imap_run_in_folder(box.settings, "", {LetterAction::mark_seen, uid, {}}, reply, validity), "");
    EXPECT_EQ(box.uids("INBOX", "SEEN"), std::vector<uint64_t>{first});
    // The comparison with 0 tests the start of the reply: selecting the folder is the first tagged
    // command, and its refusal is handed back.
    EXPECT_EQ(imap_run_in_folder(box.settings, "Nowhere", {LetterAction::mark_seen, uid, {}}, reply).rfind("pn1 NO", 0), 0u);
}

TEST(ImapFolderOps, PurgeRemovesByUidAndExactMessageId) {
    QM_REQUIRE_PEERS();
    OwnMailbox box({"Trash", "Work"});
    // 85 letters need more than two blocks of forty, so the last, shorter block is covered as
    // well.
    for (int i = 1; i <= 85; ++i) box.append("Work", letter("<w" + std::to_string(i) + "@example.test>", "w"));
    box.append("Trash", letter("<w1@example.test>", "old copy"));
    box.append("Trash", letter("<w1@example.test.other>", "keep: the id only starts the same"));
    box.append("Trash", letter("a", "a sender-chosen short id"));
    // The server's header search matches parts of a value, so a search for "a" finds this letter
    // too. Only a comparison of the whole id keeps it.
    box.append("Trash", letter("<keep-a@example.test>", "keep: holds the short id"));
    box.append("Trash", letter("<solo@example.test>", "only in the Trash"));
    box.append("Trash", letter("<line@example.test>", "keep: the target's id is broken"));
    std::vector<PurgeTarget> targets;
    targets.push_back({"1", "Gone", "", 0});  // a folder that no longer exists: its error, then the rest
    std::vector<uint64_t> work = box.uids("Work");
    ASSERT_EQ(work.size(), 85u);
    uint64_t validity = box.validity("Work");
    // Just the first target carries a Message-ID, so its copy in the Trash must go along with the
    // letter in Work.
    for (size_t i = 0; i < work.size(); ++i)
        targets.push_back({std::to_string(work[i]), "Work", i == 0 ? "<w1@example.test>" : "", validity});
    // Targets without a UID can be found by Message-ID only, here in the Trash.
    targets.push_back({"", "", "a", 0});
    targets.push_back({"", "", "<solo@example.test>", 0});
    // The line end makes this id unusable; it must not be trimmed into one that matches.
    targets.push_back({"", "", "<line@example.test>\r\n", 0});
    std::string error = imap_delete_by_message_id(box.settings, targets);
    // The failure in the folder "Gone" is what the caller gets, although the targets after it were
    // still carried out.
    EXPECT_EQ(error.rfind("pn", 0), 0u) << error;
    EXPECT_NE(error.find(" NO "), std::string::npos) << error;
    EXPECT_TRUE(box.uids("Work").empty());
    box.run("SELECT \"Trash\"");
    // PEEK reads the subjects without marking the letters as read.
    std::string left = box.run("UID FETCH 1:* (BODY.PEEK[HEADER.FIELDS (SUBJECT)])");
    EXPECT_EQ(left.find("old copy"), std::string::npos);
    EXPECT_EQ(left.find("a sender-chosen short id"), std::string::npos);
    EXPECT_EQ(left.find("only in the Trash"), std::string::npos);
    EXPECT_NE(left.find("keep: the id only starts the same"), std::string::npos);
    EXPECT_NE(left.find("keep: holds the short id"), std::string::npos);
    EXPECT_NE(left.find("keep: the target's id is broken"), std::string::npos);
    EXPECT_EQ(imap_delete_by_message_id(box.settings, {}), "");
}

TEST(ImapFolderOps, LetterRequestsAreCheckedBeforeAnyConnection) {
    // Any attempt to connect would fail with a different message, so getting the exact sentence
    // proves that the check came first.
    MailSettings nowhere;
    nowhere.imap_host = "127.0.0.1";
    nowhere.imap_port = 1;
    nowhere.user = "x";
    nowhere.pass = "y";
    // The ids and sections hold extra words, line ends that would start a second command, or
    // nothing at all. In the last row the section is fine and the UID is not, yet a section
    // request answers with kNoFileId.
    struct Case {
        LetterRequest request;
        std::string sentence;
    } cases[] = {{{LetterAction::mark_seen, "12 +FLAGS (\\Deleted)", {}}, kNoLetterId},
                 {{LetterAction::clear_deleted, "", {}}, kNoLetterId},
                 {{LetterAction::fetch_structure, "1\r\nA1 LOGOUT", {}}, kNoLetterId},
                 {{LetterAction::fetch_section, "4", "2])\r\nA1 LOGOUT"}, kNoFileId},
                 {{LetterAction::fetch_section, "4", "1..2"}, kNoFileId},
                 {{LetterAction::fetch_section, "4", ""}, kNoFileId},
                 {{LetterAction::fetch_section, "x", "1"}, kNoFileId}};
    for (const auto& c : cases) {
        // A refused request must also empty the reply, or the caller could take old text for an
        // answer.
        std::string reply = "stale";
        EXPECT_EQ(imap_run_in_folder(nowhere, "", c.request, reply), c.sentence) << c.request.uid << c.request.section;
        EXPECT_EQ(reply, "");
    }
    std::string error;
    EXPECT_EQ(letter_command({LetterAction::fetch_section, "9", "1.2"}, error), "UID FETCH 9 (BODY.PEEK[1.2])");
    EXPECT_EQ(error, "");
}

TEST(ImapFolderOps, PurgeChunksOfForty) {
    QM_REQUIRE_PEERS();
    MailSettings s = scripted_imap("plain");
    std::vector<PurgeTarget> targets;
    // The 85 UIDs have to go out as 1 to 40, 41 to 80 and 81 to 85.
    for (int i = 1; i <= 85; ++i) targets.push_back({std::to_string(i), "", "", 0});
    ASSERT_EQ(imap_delete_by_message_id(s, targets), "");
    ImapSession session;
    ASSERT_EQ(imap_open(s, session), "");
    std::string first_error;
    // The first entry is dropped whole, not cut down to its leading 3, and that is no error.
    delete_uids(session, {"3 +FLAGS (\\Seen)", "4"}, first_error);  // only the digits go out
    EXPECT_EQ(first_error, "");
    close_imap_session(session);
    auto log = scripted_log(s);
    EXPECT_EQ(count_starting(log, "UID STORE 1,2,3,"), 1);
    EXPECT_EQ(count_starting(log, "UID STORE 41,"), 1);
    EXPECT_EQ(count_starting(log, "UID STORE 81,82,83,84,85 +FLAGS.SILENT (\\Deleted)"), 1);
    // Three for the blocks of the purge and one for the direct call; both sessions write to the
    // same log because the user is the same.
    EXPECT_EQ(count_starting(log, "UID EXPUNGE "), 4);
    EXPECT_EQ(count_starting(log, "UID STORE 4 +FLAGS.SILENT"), 1);
    EXPECT_EQ(count_starting(log, "UID EXPUNGE 81,82,83,84,85"), 1);
}

}  // namespace
