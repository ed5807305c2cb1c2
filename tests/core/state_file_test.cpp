/*
 * Runs the program's state through save_state and load_state and checks both the bytes on disk and
 * the globals filled from them. A test plants a file or sets globals under a fresh root, saves or
 * loads, and then reads the file or the globals again. Loading a damaged file leaves a notice and,
 * beside the state file, a copy of the original. Two tests work one layer lower, on the atomic
 * writing that puts a new file in place of the old one.
 */
#include "core/account.h"
#include "core/app_state.h"
#include "core/state_damage.h"
#include "core/state_file.h"
#include "core/state_reader.h"
#include "core/state_writer.h"
#include "core/stored_secrets.h"
#include "state_test_util.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Keys of every object in ascending byte order, two-space indent, no trailing newline: exactly what
// the JSON library writes for the parsed document.
void expect_canonical(const std::string& text) {
    // With false as the last argument the parser returns a discarded value instead of throwing, so
    // broken text fails the check below with its message.
    json parsed = json::parse(text, nullptr, false);
    // A failed ASSERT leaves just this helper; the test that called it runs on.
    ASSERT_FALSE(parsed.is_discarded()) << "the saved file parses";
    EXPECT_EQ(text, parsed.dump(2, ' ', false)) << "key order, indent and escapes";
}

// The ".bad-" copies kept beside the state file.
std::vector<fs::path> kept_copies() {
    std::vector<fs::path> out;
    fs::path folder = fs::path(state_file_path()).parent_path();
    // directory_iterator throws on a folder that does not exist, and a fresh root may not have one
    // yet.
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("state.json.bad-", 0) == 0) out.push_back(e.path());
    // The order of a directory listing is not fixed, so callers check that there is one copy
    // before they use the first.
    return out;
}

std::string read_path(const fs::path& p) {
    std::string bytes;
    read_whole_file(p.string(), bytes);
    return bytes;
}

struct StateFile : testing::Test {
    FreshStateRoot root;
    // The load notice stays set until it is taken. Taking it here keeps a damaged file in one test
    // from showing up in the next one.
    void TearDown() override { take_state_load_notice(); }
};

}  // namespace

TEST_F(StateFile, FreshSaveHoldsTheStartValues) {
    save_state();
    std::string text = root.file();
    expect_canonical(text);
    json j = json::parse(text);
    EXPECT_EQ(j["imap_port"], 993);
    EXPECT_EQ(j["smtp_port"], 465);
    EXPECT_EQ(j["tls"], true);
    EXPECT_EQ(j["page_n"], 100);
    EXPECT_EQ(j["next_invoice"], 1);
    EXPECT_EQ(j["shelves_open"], true);
    // -1 stands for no account; the first account is 0.
    EXPECT_EQ(j["active"], -1);
    EXPECT_EQ(j["reply"], "This inbox asks for a payment before a new email is read.");
    EXPECT_EQ(j.size(), 65u) << "every root key is written";
    // The keys are sorted by bytes: "accounts" comes before "active" because c is less than t in
    // the third place.
    EXPECT_LT(text.find("\"accounts\""), text.find("\"active\""));
    EXPECT_LT(text.find("\"win_h\""), text.find("\"win_max\""));
    // The text is first written under the name with ".new" and then moved over the old file, so
    // nothing may remain there after a save.
    EXPECT_FALSE(fs::exists(state_file_path() + ".new"));
}

TEST_F(StateFile, FullFileLoadsAndSavesUnchanged) {
    const std::string golden = read_test_file("core/state_full.json");
    ASSERT_FALSE(golden.empty());
    expect_canonical(golden);
    root.plant(golden);
    load_state();
    // An accounts file is written again at once; every record kind survives byte for byte.
    EXPECT_EQ(root.file(), golden);
    EXPECT_TRUE(kept_copies().empty());
    EXPECT_EQ(take_state_load_notice(), "");
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(active_account, 0);
    EXPECT_EQ(live_letters.size(), 4u);
    EXPECT_EQ(live_letters[1].invoice_index, 4000000000u);
    EXPECT_EQ(skrit_letters.size(), 1u);
    EXPECT_EQ(accounts[1].token_expiry, 1893456000);
    EXPECT_EQ(theme, 4);
    EXPECT_TRUE(current_theme.light());
    EXPECT_FLOAT_EQ(background_y, -12.25f);
    EXPECT_TRUE(auto_reply);
    EXPECT_EQ(drafts.size(), 2u);
    EXPECT_EQ(reply_log.size(), 1u);
    ASSERT_EQ(unsent_payments.size(), 1u);
    EXPECT_EQ(unsent_payments[0].sats, 1500);
    EXPECT_EQ(unsent_payments[0].to, "carol@house.example");
    ASSERT_EQ(gone_credits.size(), 1u);
    EXPECT_EQ(gone_credits[0].message_id, "<gone@one.example>");
    // The load has already written the file once; this save, made from the globals, must not
    // change a byte either.
    save_state();
    EXPECT_EQ(root.file(), golden);
    // The letters are streamed into the file; the whole document built as one tree reads the same.
    EXPECT_EQ(serialise_state(state_to_json(static_cast<int64_t>(std::time(nullptr)))), golden);
}

// Lists long enough to be turned into text on helper threads, a run of letters at a time, reach the
// file as the whole tree writes them: every letter once, in order, bad text repaired the same way.
TEST_F(StateFile, LongLetterListsAreWrittenAsTheWholeTreeSaysIt) {
    user = "many@x.example";
    sign_in_account();
    for (int i = 0; i < 400; ++i) {
        Letter l = init_letter();
        l.uid = std::to_string(i + 1);
        l.subject = "letter " + std::to_string(i);
        l.owner = user;
        // The bodies run from 5000 to 23000 bytes, so runs of equally many letters differ in
        // length. The quote, the line break and the control character need escapes, and the
        // two-byte character must come through whole.
        l.body = std::string(static_cast<size_t>(i % 7) * 3000 + 5000, static_cast<char>('a' + i % 26)) +
                 "\"\n caf\xC3\xA9 \x01";
        // Eight of the letters, those at 0, 50 and so on up to 350, carry a byte that is not valid
        // UTF-8.
        if (i % 50 == 0) l.body = l.body + " bad \xFF byte";
        live_letters.push_back(l);
        l.folder = "skrit";
        // The letter is copied into live_letters first and moved away last, because the folder
        // change in between is meant for the skrit copy. The odd numbers give 200 of the 400.
        if (i % 2) skrit_letters.push_back(std::move(l));
    }
    save_state();
    const std::string text = root.file();
    EXPECT_EQ(text, serialise_state(state_to_json(static_cast<int64_t>(std::time(nullptr)))));
    const json j = json::parse(text);
    ASSERT_EQ(j["letters"].size(), 400u);
    EXPECT_EQ(j["letters"][399]["uid"], "400");
    // The active account's letters stand in the file twice, at the root and in the account,
    // although memory holds them once.
    EXPECT_EQ(j["accounts"][0]["letters"], j["letters"]);
    EXPECT_EQ(j["skrit"].size(), 200u);
}

TEST_F(StateFile, LegacySingleMailboxBecomesOneAccount) {
    const std::string legacy = read_test_file("core/state_legacy.json");
    root.plant(legacy);
    load_state();
    EXPECT_EQ(root.file(), legacy) << "not rewritten until the next save";
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(active_account, 0);
    EXPECT_EQ(accounts[0].user, "Old@Legacy.example");
    EXPECT_EQ(accounts[0].imap_port, 143);
    EXPECT_EQ(live_letters.size(), 3u);
    // A second copy in the account would have to be kept in step with live_letters at each change.
    EXPECT_TRUE(accounts[0].letters.empty()) << "the active account's letters are held once, in live_letters";
    EXPECT_EQ(reply, "This inbox asks for a payment before a new email is read.");
    EXPECT_TRUE(mail_wall);
    EXPECT_TRUE(skrit_wall);
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts[0].id, "draft-0");
    EXPECT_EQ(drafts[1].id, "draft-1");
    EXPECT_EQ(calendar_notes.size(), 1u);
    EXPECT_FALSE(win_saved) << "399 wide is too small";
    EXPECT_EQ(next_invoice, 1u);
    EXPECT_TRUE(gone_credits.empty()) << "a file older than the key";

    save_state();
    const std::string text = root.file();
    expect_canonical(text);
    EXPECT_EQ(json::parse(text), read_test_json("core/state_legacy.saved.json"));
}

TEST_F(StateFile, WrongTypedValuesLoseOnlyThemselvesAndTheFileIsKept) {
    const std::string original = read_test_file("core/state_wrong_types.json");
    root.plant(original);
    load_state();
    auto copies = kept_copies();
    ASSERT_EQ(copies.size(), 1u);
    // The load has already written the file anew by this point, so the copy must have been made
    // before that.
    EXPECT_EQ(read_path(copies[0]), original) << "the file as it was, before the save replaced it";
    std::string notice = take_state_load_notice();
    EXPECT_NE(notice.find(copies[0].filename().string()), std::string::npos) << notice;
    EXPECT_EQ(take_state_load_notice(), "") << "said once";

    EXPECT_EQ(theme, 5);
    EXPECT_EQ(page_n, 100);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].email, "c@x.example");
    ASSERT_EQ(live_letters.size(), 2u);
    EXPECT_EQ(live_letters[0].subject, "kept subject");
    EXPECT_FALSE(live_letters[0].unread);
    EXPECT_EQ(accounts[0].imap_host, "imap.x.example");
    EXPECT_TRUE(tls);
    EXPECT_EQ(shelves.size(), 1u);
    EXPECT_EQ(reply_log.size(), 1u);

    // No save_state was called in this test: the text read here is what the load itself wrote.
    const std::string text = root.file();
    expect_canonical(text);
    EXPECT_EQ(json::parse(text), read_test_json("core/state_wrong_types.saved.json"));
}

TEST_F(StateFile, BrokenJsonChangesNothingAndIsKeptBeforeTheFirstSave) {
    const std::string original = read_test_file("core/state_broken.json");
    root.plant(original);
    load_state();
    // A file that does not parse fills nothing in, not even the parts before the break.
    EXPECT_EQ(user, "");
    EXPECT_TRUE(contacts.empty());
    EXPECT_EQ(active_account, -1);
    EXPECT_NE(take_state_load_notice(), "");
    user = "new@x.example";
    save_state();
    auto copies = kept_copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_path(copies[0]), original);
    EXPECT_EQ(root.json()["user"], "new@x.example");
    // By now the state file is the one saved just above, so there is nothing damaged left to keep.
    save_state();
    EXPECT_EQ(kept_copies().size(), 1u) << "one copy, kept once";
}

TEST_F(StateFile, InvalidUtf8IsReadAsReplacementCharacters) {
    const std::string original = read_test_file("core/state_bad_utf8.json");
    root.plant(original);
    load_state();
    ASSERT_EQ(live_letters.size(), 2u);
    EXPECT_EQ(live_letters[0].subject, "caf\xC3\xA9 ok");
    // EF BF BD is U+FFFD, the replacement character; one bad byte becomes one such character.
    EXPECT_EQ(live_letters[0].body, "bad \xEF\xBF\xBD byte");
    // A lead byte without its following bytes is replaced alone, and the ASCII after it is not
    // swallowed.
    EXPECT_EQ(live_letters[1].body, "lone \xEF\xBF\xBD lead then ascii");
    ASSERT_EQ(contacts.size(), 1u);
    // The literal is split because a hex escape takes as many hex digits as follow, and the e
    // would be read as part of \xBD.
    EXPECT_EQ(contacts[0].name, "N\xEF\xBF\xBD" "e");
    EXPECT_EQ(accounts.size(), 1u);
    // The JSON itself is well formed here; replaced bytes alone count as damage.
    EXPECT_NE(take_state_load_notice(), "");
    save_state();
    ASSERT_EQ(kept_copies().size(), 1u);
    EXPECT_EQ(read_path(kept_copies()[0]), original);
    expect_canonical(root.file());
}

TEST_F(StateFile, ForeignOrPlainSecretsLoadEmptyAndTheRestStays) {
    root.plant(read_test_file("core/state_foreign_secret.json"));
    load_state();
    EXPECT_EQ(pass, "");
    EXPECT_EQ(client_secret, "");
    EXPECT_EQ(refresh, "");
    EXPECT_EQ(imap_host, "imap.x.example");
    ASSERT_EQ(live_letters.size(), 1u);
    EXPECT_EQ(live_letters[0].subject, "still here");
    EXPECT_EQ(contacts.size(), 1u);
    EXPECT_EQ(take_state_load_notice(), "") << "a secret that does not open is no damage";
    // The load has written the file again, and the text that did not open is not carried into it.
    json saved = root.json();
    EXPECT_EQ(saved["pass"], "");
    EXPECT_EQ(saved["accounts"][0]["pass"], "");
}

TEST_F(StateFile, SecretsAreStoredProtectedAndAccountsRoundTrip) {
    const char* secrets[] = {"pw-root", "cs-root", "rt-root", "pw-two", "cs-two", "rt-two"};
    user = "one@x.example";
    pass = secrets[0];
    client_secret = secrets[1];
    refresh = secrets[2];
    imap_host = "imap.one";
    // The mailbox is described in the globals first, and signing in then makes an account of them.
    // The second sign-in below adds another account and makes that one active.
    sign_in_account();
    user = "two@x.example";
    pass = secrets[3];
    client_secret = secrets[4];
    refresh = secrets[5];
    imap_host = "imap.two";
    use_gmail = true;
    token_expiry = 1800000000;
    sign_in_account();
    seen_uid = 77;  // a new mailbox starts at 0; this one has been checked since
    Letter l;
    l.uid = "77";
    l.subject = "two's";
    l.owner = "two@x.example";
    live_letters = {l};
    allow_list = {"ok@x.example"};
    save_state();
    const std::string text = root.file();
    for (const char* s : secrets) EXPECT_EQ(text.find(s), std::string::npos) << s << " stored in the clear";
    json j = json::parse(text);
    // Not finding the plain text above would also be true of lost secrets, so these two lines
    // check that something was stored.
    EXPECT_NE(j["pass"], "");
    EXPECT_NE(j["accounts"][0]["refresh"], "");

    // Clears the globals, so that the values checked below can come from nowhere but the file.
    reset_state_globals();
    load_state();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(active_account, 1);
    EXPECT_EQ(accounts[0].pass, "pw-root");
    EXPECT_EQ(accounts[0].client_secret, "cs-root");
    EXPECT_EQ(accounts[0].refresh, "rt-root");
    EXPECT_EQ(accounts[0].imap_host, "imap.one");
    // The second account is the active one, so its values are looked for in the globals and not in
    // accounts[1].
    EXPECT_EQ(pass, "pw-two");
    EXPECT_EQ(client_secret, "cs-two");
    EXPECT_EQ(refresh, "rt-two");
    EXPECT_TRUE(use_gmail);
    EXPECT_EQ(token_expiry, 1800000000);
    EXPECT_EQ(seen_uid, 77u);
    ASSERT_EQ(live_letters.size(), 1u);
    EXPECT_EQ(live_letters[0].subject, "two's");
    EXPECT_EQ(allow_list, std::vector<std::string>{"ok@x.example"});
    // Switching back and forth after the load keeps each account's own secrets.
    sync_active_account();
    // The index changes after the sync, because until then the globals still hold the second
    // account's values.
    active_account = 0;
    switch_account(0);
    EXPECT_EQ(pass, "pw-root");
    // The one letter belongs to the second account and must not stay behind in live_letters.
    EXPECT_TRUE(live_letters.empty());
}

// A file long enough to be flushed to disk while it is still being written arrives whole, each block
// in its place; a writer dropped after such a flush leaves the old file and no temporary.
TEST_F(StateFile, AFileFlushedWhileItIsWrittenArrivesWhole) {
    const std::string path = state_file_path();
    // The folder must exist before the first write; a fresh root does not promise it.
    make_folder(state_folder_path());
    ASSERT_TRUE(replace_file_atomically(path, "old"));
    const size_t kBlocks = 140;  // past two early flushes
    std::string block(1 << 20, '.');
    auto fill = [&](size_t i) {
        // One byte in each 4096 is marked, with a letter that depends on the block and the place
        // in it. Neighbouring blocks therefore differ throughout, and calling fill again with the
        // same i rebuilds a block for the comparison at the end.
        for (size_t k = 0; k < block.size(); k += 4096) block[k] = static_cast<char>('a' + (i + k / 4096) % 26);
    };
    {
        // This writer goes out of scope without commit, so its destructor has to remove the
        // temporary file and leave "old" in place.
        AtomicFileWriter dropped(path);
        for (size_t i = 0; i < 70; ++i) {
            fill(i);
            // Two uneven pieces make every second write start 1000 bytes into a block, so the
            // pieces do not line up with even sizes.
            dropped.write(block.data(), 1000);
            dropped.write(block.data() + 1000, block.size() - 1000);
        }
    }
    EXPECT_FALSE(fs::exists(path + ".new"));
    std::string text;
    ASSERT_EQ(read_whole_file(path, text), FileRead::ok);
    EXPECT_EQ(text, "old");

    {
        AtomicFileWriter out(path);
        for (size_t i = 0; i < kBlocks; ++i) {
            fill(i);
            out.write(block.data(), 1000);
            out.write(block.data() + 1000, block.size() - 1000);
        }
        ASSERT_TRUE(out.commit());
    }
    EXPECT_FALSE(fs::exists(path + ".new"));
    ASSERT_EQ(read_whole_file(path, text), FileRead::ok);
    ASSERT_EQ(text.size(), kBlocks * block.size());
    for (size_t i = 0; i < kBlocks; ++i) {
        fill(i);
        // ASSERT stops at the first wrong block; a shifted file would otherwise report nearly all
        // of them.
        ASSERT_EQ(text.compare(i * block.size(), block.size(), block), 0) << "block " << i;
    }
}

// A large replaced file is let go under a second name of its own after the move; only the new file
// is left, and a second name left by a write cut short (naming the current file) neither survives
// nor harms the file.
TEST_F(StateFile, AReplacedFileIsLetGoAndOnlyTheNewOneStays) {
    const std::string path = state_file_path();
    make_folder(state_folder_path());
    // Just past the size from which a replaced file is let go under a second name.
    const std::string big(AtomicFileWriter::kLetGoApart + 17, 'x');
    ASSERT_TRUE(replace_file_atomically(path, big));
    std::error_code ec;
    // Imitates the leftover of a write that was cut short: ".old" and the state file are two names
    // for the same data. The form with an error code does not throw where links are not supported.
    fs::create_hard_link(path, path + ".old", ec);
    ASSERT_FALSE(ec) << "links are needed by this test";
    ASSERT_TRUE(replace_file_atomically(path, "small"));
    EXPECT_EQ(read_path(path), "small");
    EXPECT_FALSE(fs::exists(path + ".old"));
    ASSERT_TRUE(replace_file_atomically(path, big));
    // Here a large file is replaced with no leftover in the way, which is the ordinary course.
    ASSERT_TRUE(replace_file_atomically(path, big + "y"));
    EXPECT_EQ(read_path(path), big + "y");
    EXPECT_FALSE(fs::exists(path + ".old"));
    EXPECT_FALSE(fs::exists(path + ".new"));
}

TEST_F(StateFile, SearchResultsNeverReachTheFile) {
    Letter real, found;
    real.subject = "real";
    found.subject = "found";
    // While search results are shown, live_letters holds the results and parked_letters the
    // mailbox, so a save must take its letters from the parked list.
    parked_letters = {real};
    live_letters = {found};
    search_list_shown = true;
    save_state();
    json j = root.json();
    ASSERT_EQ(j["letters"].size(), 1u);
    EXPECT_EQ(j["letters"][0]["subject"], "real");
}

TEST_F(StateFile, InvalidUtf8InAnyStringIsWrittenAsReplacement) {
    contacts.push_back(Contact{"bad \xFF name", "c@x.example", ""});
    save_state();
    EXPECT_EQ(root.json()["contacts"][0]["name"], "bad \xEF\xBF\xBD name");
}

TEST_F(StateFile, FailedSaveLeavesTheOldFileAndNoTemporary) {
    user = "old@x.example";
    save_state();
    const std::string before = root.file();
    // The temporary file cannot be created where a folder of that name stands.
    fs::create_directories(state_file_path() + ".new/blocker");
    user = "new@x.example";
    // save_state reports nothing here, so the failure shows just in the unchanged file.
    save_state();
    EXPECT_EQ(root.file(), before);
    // The folder inside makes this one non-empty, so a plain remove would fail. Once it is gone
    // the next save works, which shows that a failed save does not block later ones.
    fs::remove_all(state_file_path() + ".new");
    save_state();
    EXPECT_EQ(root.json()["user"], "new@x.example");
    EXPECT_FALSE(fs::exists(state_file_path() + ".new"));
}

TEST_F(StateFile, ReaderRulesAndRepairs) {
    // The checks are lambdas without captures, so they fit a plain function pointer; they look at
    // the globals that the load has filled.
    struct Case {
        const char* text;
        void (*check)();
    } cases[] = {
        {R"({"min_sats": 500})",
         [] {
             // A file without the wall keys gets both walls from the price: any min_sats above 0
             // turns them on.
             EXPECT_TRUE(mail_wall);
             EXPECT_TRUE(skrit_wall);
             EXPECT_EQ(page_n, 100);
             EXPECT_EQ(next_invoice, 1u);
             EXPECT_TRUE(accounts.empty());
             EXPECT_EQ(active_account, -1);
         }},
        {R"({"min_sats": -5, "pull": 3, "sort": 9, "page_n": 75, "theme": 12})",
         [] {
             EXPECT_EQ(min_sats, 0);
             EXPECT_EQ(pull, 0);
             EXPECT_EQ(sort, 0);
             // 75 is not one of the page sizes, so the start value is taken and not the nearest
             // size. pull, sort and theme go back to 0 in the same way.
             EXPECT_EQ(page_n, 100);
             EXPECT_EQ(theme, 0);
             EXPECT_FALSE(current_theme.light());
             // The price is raised from -5 to 0 before the walls are worked out, so both the sign
             // and the missing key lead to no wall.
             EXPECT_FALSE(mail_wall);
         }},
        {R"({"min_sats": 200000000, "pull": -1, "sort": 2, "page_n": 50, "theme": 6, "mail_wall": false})",
         [] {
             // 200000000 is lowered to the largest price allowed.
             EXPECT_EQ(min_sats, 100000000);
             EXPECT_EQ(pull, 0);
             EXPECT_EQ(sort, 2);
             EXPECT_EQ(page_n, 50);
             EXPECT_EQ(current_theme[0], theme_table[6][0]);
             // A wall that the file names keeps its own value; the other one still follows the
             // price.
             EXPECT_FALSE(mail_wall);
             EXPECT_TRUE(skrit_wall);
         }},
        {R"({"win_saved": true, "win_w": 400, "win_h": 300, "next_invoice": 0, "imap_port": 993.9})",
         [] {
             // 400 by 300 is still accepted, while the older file above, with a width of 399, is
             // not.
             EXPECT_TRUE(win_saved);
             EXPECT_EQ(next_invoice, 1u);
             EXPECT_EQ(imap_port, 993) << "a fraction is cut off";
         }},
        {R"({"accounts": [{"user": "a@x"}, {"user": "b@x"}], "active": 7})",
         [] {
             // With two accounts the valid places are 0 and 1, so 7 falls back to the first.
             EXPECT_EQ(active_account, 0);
             EXPECT_EQ(user, "a@x");
         }},
        {R"({"accounts": [], "user": "root@x", "letters": [{"uid": "1"}]})",
         [] {
             // An empty account list is treated like a missing one: the mailbox at the root
             // becomes the account.
             ASSERT_EQ(accounts.size(), 1u);
             EXPECT_EQ(accounts[0].user, "root@x");
             EXPECT_EQ(live_letters.size(), 1u);
             EXPECT_TRUE(accounts[0].letters.empty()) << "held once, in live_letters";
         }},
        {R"({"letters": [{"uid": "1"}, 5, {"held": "no"}], "contacts": [{"email": "c@x"}]})",
         [] {
             // The 5 is not an object and is dropped, while the third entry stays a letter and
             // loses just its bad value.
             EXPECT_EQ(live_letters.size(), 2u);
             EXPECT_FALSE(live_letters[1].held);
             EXPECT_EQ(contacts.size(), 1u) << "values after a bad one still load";
         }},
        {R"({"win_x": 1e30, "win_y": -3000000000, "list_w": 250, "seen_uid": -1, "next_invoice": 5e9,
             "background_x": 1e300, "shelf_seq": 1.5e10, "min_sats": 1e19,
             "letters": [{"uid": "1", "pay_sats": 1e30, "invoice_index": -1, "ask": 7, "subject": "kept"}]})",
         [] {
             // a number that does not fit is a bad value like a wrong type: the start value, and the rest stays
             EXPECT_EQ(win_x, 0);
             EXPECT_EQ(win_y, 0);
             EXPECT_EQ(list_w, 250);
             // -1 must not wrap round to the largest unsigned number, which would count all mail
             // as seen.
             EXPECT_EQ(seen_uid, 0u);
             EXPECT_EQ(next_invoice, 1u);
             EXPECT_EQ(background_x, 0.0f);
             EXPECT_EQ(shelf_seq, 0);
             // 1e19 does not fit a signed 64-bit integer, so it is a bad value and gives 0. It is
             // not lowered to the cap as 200000000 is.
             EXPECT_EQ(min_sats, 0);
             ASSERT_EQ(live_letters.size(), 1u);
             EXPECT_EQ(live_letters[0].pay_sats, 0);
             EXPECT_EQ(live_letters[0].invoice_index, 0u);
             EXPECT_EQ(live_letters[0].ask, 7);
             EXPECT_EQ(live_letters[0].subject, "kept");
             EXPECT_NE(take_state_load_notice(), "") << "the file is kept and the user told";
         }},
        {R"({"accounts": [{"user": "a@x", "imap_port": 1e10, "smtp_port": 587, "seen_uid": 18446744073709551616.0}]})",
         [] {
             ASSERT_EQ(accounts.size(), 1u);
             EXPECT_EQ(accounts[0].imap_port, 993);
             EXPECT_EQ(accounts[0].smtp_port, 587);
             // The number is 2 to the power of 64, one more than the largest value that fits.
             EXPECT_EQ(accounts[0].seen_uid, 0u);
         }},
        {R"([1, 2, 3])", [] { EXPECT_EQ(active_account, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case needs its own root: the last one expects no active account although the case
        // before it has loaded one.
        FreshStateRoot fresh;
        fresh.plant(c.text);
        load_state();
        c.check();
        // A notice left by this case would otherwise be found by a later one.
        take_state_load_notice();
    }
}

TEST_F(StateFile, LettersOfAnotherMailboxAreDroppedOnLoad) {
    // A owns inbox uid 900 above its seen_uid 800: it came from elsewhere. An owner-less sent copy in
    // A with uid 300 and Message-ID M is B's when B saw 300 and holds it too, unless A saw 300 itself.
    auto file = [](int a_seen) {
        // Names compare without regard to case: "B@X" marks a letter as the other account's, and
        // "A@x" marks one as A's own.
        json a = {{"user", "a@x"}, {"seen_uid", a_seen},
                  {"letters", json::array({{{"uid", "900"}}, {{"uid", "300"}, {"message_id", "M"}, {"sent_copy", true}},
                                           {{"uid", "5"}, {"owner", "B@X"}}, {{"uid", "6"}, {"owner", "A@x"}}})}};
        json b = {{"user", "b@x"}, {"seen_uid", 500}, {"letters", json::array({{{"uid", "300"}, {"message_id", "M"}}})}};
        return json{{"accounts", {a, b}}, {"active", 0}}.dump();
    };
    // With 100 seen, uids 900 and 300 are both above A's mark and have no owner, uid 5 names B,
    // and uid 6 alone remains.
    root.plant(file(100));
    load_state();
    // A is active: its letters are in live_letters, the one copy of them in memory.
    EXPECT_TRUE(accounts[0].letters.empty());
    ASSERT_EQ(live_letters.size(), 1u);
    EXPECT_EQ(live_letters[0].uid, "6");
    EXPECT_EQ(accounts[1].letters[0].owner, "b@x");
    EXPECT_EQ(root.json()["accounts"][0]["letters"].size(), 1u) << "the file is rewritten at once";

    // With 400 seen, A has seen uid 300 itself, so that B holds the same Message-ID no longer
    // matters.
    FreshStateRoot again;
    again.plant(file(400));
    load_state();
    // With seen_uid 400 the uid-900 letter is still above it; the sent copy stays and is A's now.
    ASSERT_EQ(live_letters.size(), 2u);
    EXPECT_EQ(live_letters[0].uid, "300");
    EXPECT_EQ(live_letters[0].owner, "a@x");
    EXPECT_EQ(root.json()["accounts"][0]["letters"][0]["owner"], "a@x") << "the owner given is written at once";
}

TEST_F(StateFile, AChangedSecretThatCannotBeProtectedKeepsTheOldOneAndSaysSo) {
    user = "one@x.example";
    pass = "old password";
    imap_host = "imap.one";
    save_state();
    load_state();  // the single mailbox becomes an account, whose copy the next save protects too
    save_state();
    load_state();
    ASSERT_EQ(pass, "old password");
    take_state_load_notice();
    EXPECT_EQ(take_secret_save_notice(), "");
    // Protecting the same text twice gives different results, so finding exactly this text again
    // later proves that it was kept and not made anew.
    const std::string stored = json::parse(root.file())["pass"];

    // An empty answer is how protecting reports failure. The destructor puts the real function
    // back even when an ASSERT leaves the test early, so later tests are not affected.
    struct FailingProtection {
        FailingProtection() { secret_protector = [](const std::string&) { return std::string(); }; }
        ~FailingProtection() { secret_protector = protect_secret; }
    } failing;
    save_state();
    EXPECT_EQ(json::parse(root.file())["pass"], stored);
    EXPECT_EQ(take_secret_save_notice(), "") << "the same password: nothing was lost";

    pass = "new password";
    save_state();
    // The file then holds a password that no longer matches the one in memory, which is why the
    // notice is needed.
    EXPECT_EQ(json::parse(root.file())["pass"], stored) << "the old protected text stays";
    const std::string notice = take_secret_save_notice();
    EXPECT_NE(notice.find("new password was not saved"), std::string::npos) << notice;
    EXPECT_EQ(take_secret_save_notice(), "") << "said once";
}
