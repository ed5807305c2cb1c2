#include "core/app_state.h"
#include "core/json_read.h"
#include "core/letter_json.h"
#include "core/search_list.h"
#include "core/state_damage.h"
#include "core/state_reader.h"
#include "core/state_save_queue.h"
#include "core/state_scan.h"
#include "core/state_writer.h"
#include "core/stored_letters.h"
#include "core/stored_letters_record.h"
#include "state_test_util.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kNow = 1700000000;

size_t kept_copies() {
    size_t n = 0;
    fs::path folder = fs::path(state_file_path()).parent_path();
    for (const auto& e : fs::directory_iterator(folder))
        n += e.path().filename().string().rfind("state.json.bad-", 0) == 0 ? 1 : 0;
    return n;
}

// Two mailboxes behind a non-account element, the first active: an owner-less letter above its
// seen_uid (dropped on load), a held one below the toll wall the load sets (released), bodies with
// brackets, quotes and escapes, and a "letters" key inside a letter that is not a list of the file.
std::string two_mailboxes() {
    json a = {{"user", "a@x"}, {"seen_uid", 800},
              {"letters", json::array({{{"uid", "900"}, {"subject", "not mine"}},
                                       {{"uid", "50"}, {"owner", "a@x"}, {"held", true}, {"subject", "held"}},
                                       {{"uid", "51"}, {"owner", "a@x"}, {"body", "] }, [\"letters\": [{\\\"x\\\""},
                                        {"extra", {{"letters", json::array({1, 2})}}}},
                                       {{"uid", "52"}, {"owner", "a@x"}, {"subject", "caf\u00e9 \u2603"}}})}};
    json b = {{"user", "b@x"}, {"seen_uid", 5},
              {"letters", json::array({{{"uid", "3"}, {"owner", "b@x"}, {"subject", "b three"}}, 7})}};
    json root = {{"accounts", {"not an account", a, b}}, {"active", 0}, {"mail_wall", true}, {"min_sats", 10},
                 {"user", "a@x"}, {"letters", a["letters"]}, {"list_w", 300},
                 {"skrit", json::array({{{"subject", "s"}, {"folder", "skrit"}}})}};
    return root.dump(1);
}

// Everything the state says, and the file as it stands.
struct Loaded {
    json state;
    std::string file;
    std::string notice;
    size_t copies = 0;
};

Loaded loaded(const FreshStateRoot& root) {
    Loaded out;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        out.state = state_to_json(kNow);
    }
    out.file = root.file();
    out.notice = take_state_load_notice();
    out.notice = out.notice.substr(0, out.notice.find(".bad-"));  // the copy's name holds the time
    out.copies = kept_copies();
    return out;
}

// load_state_first, the reader (each element a part of its own, so the parts run on several
// threads), and the hand-over.
bool load_in_two_steps() {
    StoredLetterPlan plan;
    if (!load_state_first(plan, 0)) return false;
    StoredLetters got = read_stored_letters(plan, 1);
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    take_stored_letters(std::move(got));
    return true;
}

}  // namespace

// Read in two steps, every state file of the tests ends as load_state leaves it: the same records,
// the same file on disk (rewritten or not), the same notice and kept copies. Files in the layout of
// one mailbox, and files that do not parse, are read whole at once.
TEST(StoredLetters, TwoStepsGiveWhatOneLoadGives) {
    struct Case {
        const char* name;
        std::string text;
        bool in_two_steps;
    };
    std::vector<Case> cases = {{"two mailboxes", two_mailboxes(), true}};
    for (const char* name : {"state_full.json", "state_wrong_types.json", "state_wrong_types.saved.json",
                             "state_foreign_secret.json", "state_bad_utf8.json", "state_broken.json",
                             "state_legacy.json", "state_legacy.saved.json"})
        cases.push_back({name, read_test_file(std::string("core/") + name), false});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.empty());
        Loaded once;
        {
            FreshStateRoot root;
            root.plant(c.text);
            load_state();
            once = loaded(root);
        }
        FreshStateRoot root;
        root.plant(c.text);
        const bool two = load_in_two_steps();
        EXPECT_FALSE(stored_letters_pending());
        EXPECT_FALSE(state_writes_held());
        if (c.in_two_steps) {
            EXPECT_TRUE(two);
        }
        Loaded twice = loaded(root);
        EXPECT_EQ(twice.state, once.state);
        EXPECT_EQ(twice.file, once.file);
        EXPECT_EQ(twice.notice, once.notice);
        EXPECT_EQ(twice.copies, once.copies);
    }
}

// While the letters are read nothing is written; what the user changes meanwhile (a setting, a sent
// copy added to the empty list) is kept and written with the stored letters once they are in.
TEST(StoredLetters, ChangesMadeWhileTheLettersAreReadReachTheFileWithThem) {
    FreshStateRoot root;
    root.plant(two_mailboxes());
    const std::string stored = root.file();
    StoredLetterPlan plan;
    ASSERT_TRUE(load_state_first(plan, 0));
    EXPECT_TRUE(stored_letters_pending());
    EXPECT_TRUE(live_letters.empty());
    start_state_writer();
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        list_w = 444;
        Letter sent_copy;
        sent_copy.uid = "60";
        sent_copy.owner = "a@x";
        sent_copy.sent_copy = true;
        sent_copy.subject = "sent meanwhile";
        live_letters.push_back(sent_copy);
        save_state();
        EXPECT_TRUE(save_state_checked());
    }
    EXPECT_TRUE(flush_state_writes());
    EXPECT_EQ(root.file(), stored) << "no write while the letters are still in the file only";
    StoredLetters got = read_stored_letters(plan);
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        take_stored_letters(std::move(got));
        std::vector<std::string> uids;
        for (const Letter& l : live_letters) uids.push_back(l.uid);
        EXPECT_EQ(uids, (std::vector<std::string>{"50", "51", "52", "60"}));
        EXPECT_FALSE(live_letters[0].held) << "released by the toll wall the load set";
    }
    EXPECT_TRUE(flush_state_writes());
    stop_state_writer();
    json saved = root.json();
    EXPECT_EQ(saved["list_w"], 444);
    ASSERT_EQ(saved["accounts"][0]["letters"].size(), 4u);
    EXPECT_EQ(saved["accounts"][0]["letters"][3]["subject"], "sent meanwhile");
    EXPECT_EQ(saved["accounts"][1]["letters"][0]["subject"], "b three");
    take_state_load_notice();
}

// A letter list that does not parse in one place loses only the part around that place; the file is
// kept aside before the first write, and a notice says so.
TEST(StoredLetters, ADamagedListKeepsWhatParsesAndTheFileAside) {
    FreshStateRoot root;
    std::string text = two_mailboxes();
    const std::string good = "\"subject\": \"b three\"";
    ASSERT_NE(text.find(good), std::string::npos);
    text.replace(text.find(good), good.size(), "\"subject\": \"b three\" \"x\"");  // a missing comma
    root.plant(text);
    ASSERT_TRUE(load_in_two_steps());
    EXPECT_EQ(live_letters.size(), 3u) << "the active mailbox's letters are whole";
    EXPECT_TRUE(accounts[1].letters.empty());
    EXPECT_EQ(kept_copies(), 1u);
    EXPECT_FALSE(take_state_load_notice().empty());
    EXPECT_EQ(root.json()["list_w"], 300) << "rewritten, with what could be read";
}

// The scan hands back the small part and where each list's elements lie; anything it cannot follow
// is left to the ordinary reader.
TEST(StoredLetters, TheScanFindsTheListsAndRefusesWhatItCannotFollow) {
    FreshStateRoot root;
    root.plant(two_mailboxes());
    ScannedState scanned;
    ASSERT_TRUE(scan_state_file(state_file_path(), scanned));
    json small = json::parse(scanned.small);
    json whole = json::parse(root.file());
    EXPECT_EQ(small["accounts"][1]["letters"], json::array());
    EXPECT_EQ(small["letters"], json::array());
    EXPECT_EQ(small["skrit"], whole["skrit"]) << "the Skrit list is read with the settings";
    ASSERT_EQ(scanned.spans.size(), 3u);
    const std::string text = root.file();
    for (const LetterSpan& span : scanned.spans) {
        const json& list = span.root ? whole["letters"] : whole["accounts"][span.element]["letters"];
        ASSERT_EQ(span.starts.size(), list.size());
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(json::parse(text.substr(span.starts[i], span.ends[i] - span.starts[i])), list[i]);
    }
    for (const char* bad : {R"({"accounts": [{"letters": [{"subject": "open]}]})",
                            R"({"accounts": [{"lett\u0065rs": []}]})", R"({"letters": [}])",
                            R"({"accounts": [{"letters": [{}, , {}]}]})", R"({"accounts": [{"letters": [,{}]}]})",
                            R"({"accounts": [{"letters": [{},]}]})", R"({"accounts": [{"letters": [,]}]})"}) {
        SCOPED_TRACE(bad);
        root.plant(bad);
        EXPECT_FALSE(scan_state_file(state_file_path(), scanned));
    }
}

// A letter read straight from its bytes is the letter the general reader makes of them; whatever is
// not in the writer's shape (wrong types, nulls, fractions, nested values, escaped keys, bad escapes
// or UTF-8, broken JSON) is refused, so the general reader's rules decide it.
TEST(StoredLetters, RecordsReadStraightAreWhatTheGeneralReaderReads) {
    Letter full;
    full.uid = "4711";
    full.message_id = "<a@b>";
    full.from = "S\xC3\xA9nder <s@x>";
    full.subject = "tabs\there, \"quotes\", a back\\slash, </script> and \xF0\x9F\x98\x80";
    full.body = std::string("line\r\nnext\x01\x1F end \xE2\x98\x83 ") + std::string(3000, 'b');
    full.owner = "a@x";
    full.unread = false;
    full.flagged = full.archived = full.cal_asked = true;
    full.invoice_index = 4294967295u;
    full.pay_sats = -9000000000;
    full.pay_real = 77;
    full.ask = std::numeric_limits<int64_t>::max();
    full.sig = "s";
    std::string written;
    append_letter_json(written, full, 4);

    struct Case {
        std::string element;
        bool read;  // read straight, not refused
    };
    const std::vector<Case> cases = {
        {written, true},
        {"{}", true},
        {"{\n  \"uid\"\t:\r\n\"5\" ,\"unread\" : false\n}", true},
        {R"({"subject":"\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\ \u0000x"})", true},
        {R"({"subject":"first","subject":"last"})", true},
        {R"({"zz":"x","yy":true,"xx":null,"ww":-12,"vv":0,"uid":"1"})", true},
        {R"({"pay_sats":-9223372036854775808,"ask":-0,"invoice_index":0,"pay_real":-5})", true},
        {R"({"uid":5})", false},
        {R"({"held":"yes"})", false},
        {R"({"held":1})", false},
        {R"({"ask":true})", false},
        {R"({"ask":1.5})", false},
        {R"({"ask":1e3})", false},
        {R"({"ask":9223372036854775808})", false},
        {R"({"invoice_index":-1})", false},
        {R"({"invoice_index":4294967296})", false},
        {R"({"uid":null})", false},
        {R"({"extra":{"a":1}})", false},
        {R"({"extra":[1]})", false},
        {R"({"extra":1.5})", false},
        {R"({"ui\u0064":"1"})", false},
        {R"({"subject":"\ud800"})", false},
        {R"({"subject":"\udc00x"})", false},
        {R"({"subject":"\x"})", false},
        {"{\"subject\":\"a\x01\"}", false},
        {"{\"subject\":\"\xC3\x28\"}", false},
        {"{\"subject\":\"\xED\xA0\x80\"}", false},
        {"{\"subject\":\"\xF4\x90\x80\x80\"}", false},
        {"{\"subject\":\"\xC0\xAF\"}", false},
        {R"({"ask":01})", false},
        {R"({"uid":"1" "x":"2"})", false},
        {R"({"uid":"1",})", false},
        {R"({"uid":"1"} {})", false},
        {R"({"uid":tru})", false},
        {R"({"subject":"open)", false},
        {"7", false},
        {"[1]", false},
    };
    std::vector<char> scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Letter straight;
        const bool read = read_letter_record(c.element, straight, scratch);
        EXPECT_EQ(read, c.read);
        if (!read) continue;
        ReadFaults faults;
        const Letter general = letter_from_json(json::parse(c.element), &faults);
        EXPECT_EQ(faults.count, 0);
        EXPECT_EQ(letter_to_json(straight), letter_to_json(general));
        EXPECT_EQ(straight.body, general.body);
        EXPECT_EQ(straight.pay_real, general.pay_real);
    }
    // Strings are read eight bytes at a time: each kind of byte that ends a plain run, at every place
    // within the eight.
    for (size_t at = 0; at < 18; ++at) {
        for (const auto& [inner, read] : std::vector<std::pair<std::string, bool>>{
                 {"\\\"", true}, {"\\n", true}, {"\xC3\xA9", true}, {"\\u0001", true}, {"\x01", false}, {"\xFF", false}}) {
            const std::string element = "{\"body\":\"" + std::string(at, 'a') + inner + std::string(at % 5, 'z') + "\"}";
            SCOPED_TRACE(element);
            Letter straight;
            ASSERT_EQ(read_letter_record(element, straight, scratch), read);
            if (read) {
                EXPECT_EQ(straight.body, letter_from_json(json::parse(element)).body);
            }
        }
    }
    Letter back;
    ASSERT_TRUE(read_letter_record(written, back, scratch));
    EXPECT_EQ(letter_to_json(back), letter_to_json(full)) << "the writer's letter comes back whole";
}
