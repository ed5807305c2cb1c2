// The ordinal content cache under a private data root, and reading one output of a raw
// transaction whose lengths use the 0xFD and 0xFE forms.
#include "ordinals/inscription_envelope.h"
#include "ordinals/inscription_script.h"
#include "ordinals/ord_cache.h"
#include "ordinals/ord_cache_pack.h"

#include "ordinals/ordinals_fixtures.h"
#include "support/test_data.h"
#include "wallet/file_ops.h"
#include "wallet/wallet_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace {

const std::string key0 = std::string(64, 'a') + "_0";

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

TEST(OrdCache, WritesAndReadsBack) {
    ScopedDataRoot root;
    std::string type;
    Bytes body;
    EXPECT_FALSE(read_ord_cache(key0, type, body));
    write_ord_cache(key0, "image/png", bytes_of("\x89PNG body"));
    ASSERT_TRUE(read_ord_cache(key0, type, body));
    EXPECT_EQ(type, "image/png");
    EXPECT_EQ(body, bytes_of("\x89PNG body"));

    // an empty type leaves the older one; an empty body writes nothing at all
    write_ord_cache(key0, "", bytes_of("second"));
    ASSERT_TRUE(read_ord_cache(key0, type, body));
    EXPECT_EQ(type, "image/png");
    EXPECT_EQ(body, bytes_of("second"));
    const std::string key1 = std::string(64, 'b');
    write_ord_cache(key1, "text/plain", {});
    EXPECT_FALSE(path_exists(ord_cache_folder() + "/" + key1 + ".typ"));
    EXPECT_FALSE(read_ord_cache(key1, type, body));

    // a two-line type file yields its first line; an empty .bin on disk is a miss
    put_file(ord_cache_folder() + "/" + key1 + ".bin", "x");
    put_file(ord_cache_folder() + "/" + key1 + ".typ", "text/plain\nimage/png\n");
    ASSERT_TRUE(read_ord_cache(key1, type, body));
    EXPECT_EQ(type, "text/plain");
    put_file(ord_cache_folder() + "/" + key1 + ".bin", "");
    EXPECT_FALSE(read_ord_cache(key1, type, body));
    EXPECT_TRUE(type.empty() && body.empty()) << "outputs emptied first";

}

TEST(OrdCache, SizeLimits) {
    ScopedDataRoot root;
    std::string type;
    Bytes body;
    Bytes largest(kMaxOrdCacheBody, 0x5A);
    largest.front() = 0x01;
    write_ord_cache(key0, "application/octet-stream", largest);
    ASSERT_TRUE(read_ord_cache(key0, type, body));
    EXPECT_EQ(body, largest);

    const std::string key1 = std::string(64, 'b') + "_1";
    largest.push_back(0x5A);
    write_ord_cache(key1, "application/octet-stream", largest);
    EXPECT_FALSE(path_exists(ord_cache_folder() + "/" + key1 + ".bin"));
    EXPECT_FALSE(path_exists(ord_cache_folder() + "/" + key1 + ".typ"));
    put_file(ord_cache_folder() + "/" + key1 + ".bin", std::string(largest.begin(), largest.end()));
    EXPECT_FALSE(read_ord_cache(key1, type, body)) << "an oversized file on disk reads as a miss";
}

TEST(OrdCache, NamesAndRefusedKeys) {
    ScopedDataRoot root;
    write_ord_cache_name(key0, "  Heron  \n");
    EXPECT_EQ(get_file(ord_cache_folder() + "/" + key0 + ".nam"), "Heron");
    EXPECT_EQ(read_ord_cache_name(key0), "Heron");
    write_ord_cache_name(key0, std::string(60, 'n'));
    EXPECT_EQ(read_ord_cache_name(key0), std::string(48, 'n'));
    const std::string key1 = std::string(64, 'b');
    write_ord_cache_name(key1, "   ");
    EXPECT_FALSE(path_exists(ord_cache_folder() + "/" + key1 + ".nam"));
    EXPECT_EQ(read_ord_cache_name(key1), "");
    put_file(ord_cache_folder() + "/" + key1 + ".nam", " Two\nLines");
    EXPECT_EQ(read_ord_cache_name(key1), "Two");

    const std::string t(64, 'c');
    const std::string refused[] = {"",          t.substr(0, 63),       t + "/x",         "../" + t,         t + "_../x",
                                   t + "_1/..", "..\\" + t,           t + "_",          t + "_01234567890", t + "_1a",
                                   t + ".bin",  std::string(63, 'c') + "/"};
    for (const std::string& key : refused) {
        EXPECT_FALSE(is_ord_cache_key(key)) << key;
        write_ord_cache(key, "text/plain", bytes_of("body"));
        write_ord_cache_name(key, "name");
        std::string type;
        Bytes body;
        EXPECT_FALSE(read_ord_cache(key, type, body)) << key;
        EXPECT_EQ(read_ord_cache_name(key), "") << key;
    }
    EXPECT_FALSE(path_exists(ord_cache_folder() + "/" + t + ".bin"));
    EXPECT_FALSE(path_exists(root.root + "/x.bin"));
    for (const std::string& key : {t, t + "_0", t + "_2147483647", t + "_0123456789"}) EXPECT_TRUE(is_ord_cache_key(key)) << key;
}

TEST(OrdCache, ConcurrentWritersAndReadersSeeWholeFiles) {
    ScopedDataRoot root;
    std::vector<Bytes> bodies;
    for (uint8_t b : {0x31, 0x32, 0x33, 0x34}) bodies.emplace_back(1u << 20, b);
    write_ord_cache(key0, "text/plain", bodies[0]);
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (size_t w = 0; w < bodies.size(); ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < 8; ++i) write_ord_cache(key0, "text/plain", bodies[w]);
        });
    threads.emplace_back([&] {
        for (int i = 0; i < 40; ++i) {
            std::string type;
            Bytes body;
            if (!read_ord_cache(key0, type, body)) continue;  // a reader may lose the race with a rename
            if (body.size() != bodies[0].size() ||
                std::count(body.begin(), body.end(), body.front()) != static_cast<std::ptrdiff_t>(body.size()))
                torn = true;
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(torn) << "a reader saw a partly written body";
    std::string type;
    Bytes body;
    ASSERT_TRUE(read_ord_cache(key0, type, body));
    EXPECT_EQ(body.size(), bodies[0].size());
}

TEST(OrdCache, ReadScopeFollowsThisProcessesWritesOnly) {
    ScopedDataRoot root;
    const std::string key1 = std::string(64, 'b') + "_1";
    std::string type;
    Bytes body;
    {
        OrdCacheReadScope scope;
        EXPECT_FALSE(read_ord_cache(key0, type, body)) << "a miss is kept too";
        EXPECT_EQ(read_ord_cache_name(key0), "");
        write_ord_cache(key0, "text/plain", bytes_of("first"));
        write_ord_cache_name(key0, "Alpha");
        ASSERT_TRUE(read_ord_cache(key0, type, body)) << "this process's write drops the kept miss";
        EXPECT_EQ(body, bytes_of("first"));
        EXPECT_EQ(read_ord_cache_name(key0), "Alpha");
        write_ord_cache(key0, "text/html", bytes_of("second"));
        write_ord_cache_name(key0, "Beta");
        ASSERT_TRUE(read_ord_cache(key0, type, body));
        EXPECT_EQ(type, "text/html");
        EXPECT_EQ(body, bytes_of("second"));
        EXPECT_EQ(read_ord_cache_name(key0), "Beta");
        // the same name again leaves the file alone; a nested scope shares what the outer one kept
        write_ord_cache_name(key0, "Beta");
        {
            OrdCacheReadScope inner;
            EXPECT_EQ(read_ord_cache_name(key0), "Beta");
        }
        // another program's change is read only after the last scope ended
        write_ord_cache(key1, "image/png", bytes_of("old"));
        ASSERT_TRUE(read_ord_cache(key1, type, body));
        EXPECT_EQ(read_ord_cache_name(key1), "");
        put_file(ord_cache_folder() + "/" + key1 + ".bin", "changed elsewhere");
        put_file(ord_cache_folder() + "/" + key1 + ".nam", "Elsewhere");
        EXPECT_EQ(read_ord_cache_name(key1), "");
        ASSERT_TRUE(read_ord_cache(key1, type, body));
        EXPECT_EQ(body, bytes_of("old"));
    }
    ASSERT_TRUE(read_ord_cache(key1, type, body));
    EXPECT_EQ(body, bytes_of("changed elsewhere"));
    EXPECT_EQ(read_ord_cache_name(key1), "Elsewhere");
    EXPECT_EQ(get_file(ord_cache_folder() + "/" + key0 + ".nam"), "Beta");
}

TEST(OrdCache, KeptAnswersServeTheNextScopeUntilAnotherProgramReplacesAFile) {
    ScopedDataRoot root;
    const std::string bin = ord_cache_folder() + "/" + key0 + ".bin";
    auto scoped_body = [&] {
        OrdCacheReadScope scope;
        std::string type;
        Bytes body;
        read_ord_cache(key0, type, body);
        return std::string(body.begin(), body.end()) + "|" + read_ord_cache_name(key0);
    };
    write_ord_cache(key0, "text/plain", bytes_of("first"));
    EXPECT_EQ(scoped_body(), "first|");
    {
        // this process's writes keep what the scopes hold in step
        OrdCacheReadScope scope;
        write_ord_cache_name(key0, "Alpha");
    }
    // an edit in place leaves the folder as it was: the next scope answers from memory, a read
    // outside every scope from the file
    std::ofstream(bin, std::ios::binary | std::ios::trunc) << "edited in place";
    EXPECT_EQ(scoped_body(), "first|Alpha");
    std::string type;
    Bytes body;
    ASSERT_TRUE(read_ord_cache(key0, type, body));
    EXPECT_EQ(body, bytes_of("edited in place"));

    // another program replaces the file whole, as this one writes: the next scope reads afresh (the
    // folder's time may move in coarse steps, so the replace is made until it moved)
    const auto folder = std::filesystem::path(ord_cache_folder());
    const auto stamp = std::filesystem::last_write_time(folder);
    for (int i = 0; i < 100000 && std::filesystem::last_write_time(folder) == stamp; ++i)
        ASSERT_TRUE(write_and_replace(bin + ".other", bin, "replaced elsewhere"));
    ASSERT_NE(std::filesystem::last_write_time(folder), stamp);
    EXPECT_EQ(scoped_body(), "replaced elsewhere|Alpha");
}

namespace {

const std::string pack_key_names[] = {std::string(64, 'c') + "_0", std::string(64, 'd') + "_1", std::string(64, 'e') + "_2",
                                      std::string(64, 'f') + "_3", std::string(64, 'c') + "_9"};

std::string pack_file() { return parent_folder(ord_cache_folder()) + "/ord_cache.pack"; }
std::string cache_path(const std::string& key, const char* ext) { return ord_cache_folder() + "/" + key + ext; }

// Every answer the cache gives for the keys, through a read scope or straight from the files.
std::string cache_answers(bool scoped) {
    std::optional<OrdCacheReadScope> scope;
    if (scoped) scope.emplace();
    std::string out;
    for (const std::string& key : pack_key_names) {
        std::string type;
        Bytes body;
        const bool found = read_ord_cache(key, type, body);
        out += key.substr(62) + (found ? "+" : "-") + type + "|" + std::string(body.begin(), body.end()) + "|" +
               read_ord_cache_name(key) + "\n";
    }
    return out;
}

// Moves the folder's time as another program's replace would, so the next scope starts afresh as
// the first scope of a process does.
void start_afresh() {
    const auto folder = std::filesystem::path(ord_cache_folder());
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(folder, error);
    if (error) return;
    for (int i = 0; i < 100000 && std::filesystem::last_write_time(folder) == stamp; ++i)
        ASSERT_TRUE(write_and_replace(ord_cache_folder() + "/other.new", ord_cache_folder() + "/other.txt", "x"));
}

// A body with its type, one without, a name alone, nothing, and a body too big to keep in memory.
void write_pack_fixture() {
    write_ord_cache(pack_key_names[0], "text/plain", bytes_of("zero"));
    write_ord_cache_name(pack_key_names[0], "Zero");
    write_ord_cache(pack_key_names[1], "", bytes_of("one"));
    write_ord_cache_name(pack_key_names[2], "Two");
    write_ord_cache(pack_key_names[4], "image/png", Bytes(70000, 0x41));
}

}  // namespace

TEST(OrdCachePack, TheFirstScopeAnswersAsTheFilesDoWhateverBecameOfThePack) {
    struct Case {
        const char* what;
        bool changes_files;
        std::function<void()> after_pack;
    };
    const Case cases[] = {
        {"the pack as made", false, [] {}},
        {"a stale pack", true, [] {
             const std::string old = get_file(pack_file());
             write_ord_cache(pack_key_names[0], "text/html", bytes_of("newer zero"));
             write_ord_cache_name(pack_key_names[2], "Second");
             write_ord_cache(pack_key_names[3], "text/plain", bytes_of("three"));
             start_afresh();
             cache_answers(true);  // packs the newer answers
             put_file(pack_file(), old);
         }},
        {"a damaged pack", false, [] {
             std::string bytes = get_file(pack_file());
             ASSERT_GT(bytes.size(), 100u);
             bytes[bytes.size() / 2] ^= 0x20;
             put_file(pack_file(), bytes);
         }},
        {"a cut pack", false, [] {
             const std::string bytes = get_file(pack_file());
             put_file(pack_file(), bytes.substr(0, bytes.size() - 7));
         }},
        {"a pack of other bytes", false, [] { put_file(pack_file(), std::string(5000, 'q')); }},
        {"cache files changed after the pack", true, [] {
             // in place, as a program that does not replace whole would, and whole from outside
             std::ofstream(cache_path(pack_key_names[0], ".bin"), std::ios::binary | std::ios::trunc) << "edited zero";
             std::ofstream(cache_path(pack_key_names[2], ".nam"), std::ios::binary | std::ios::trunc) << "Edited";
             ASSERT_TRUE(write_and_replace(cache_path(pack_key_names[1], ".new"), cache_path(pack_key_names[1], ".bin"), "ONE"));
             ASSERT_TRUE(write_and_replace(cache_path(pack_key_names[1], ".new"), cache_path(pack_key_names[1], ".typ"), "text/x"));
             put_file(cache_path(pack_key_names[3], ".nam"), "Three");
         }},
        {"a missing folder", true, [] { std::filesystem::remove_all(ord_cache_folder()); }},
    };
    for (const Case& c : cases) {
        ScopedDataRoot root;
        write_pack_fixture();
        start_afresh();
        const std::string before = cache_answers(false);
        EXPECT_EQ(cache_answers(true), before) << c.what;
        ASSERT_TRUE(path_exists(pack_file())) << "the first scope packs what it read";
        c.after_pack();
        start_afresh();
        const std::string files = cache_answers(false);
        EXPECT_EQ(cache_answers(true), files) << c.what;
        EXPECT_EQ(cache_answers(true), files) << c.what << ": the scope after";
        EXPECT_EQ(files != before, c.changes_files) << c.what;
    }
}

TEST(OrdCachePack, PackedAnswersServeWhileTheirFilesShowTheSameSizeAndTime) {
    ScopedDataRoot root;
    write_pack_fixture();
    // a same-sized edit whose time is put back cannot be told from the packed file: the answer
    // shows the pack was read instead of the file (whole seconds, which every host sets exactly)
    const std::string bin = cache_path(pack_key_names[0], ".bin");
    const auto time = std::chrono::floor<std::chrono::seconds>(std::filesystem::last_write_time(bin));
    std::filesystem::last_write_time(bin, time);
    start_afresh();
    cache_answers(true);
    std::ofstream(bin, std::ios::binary | std::ios::trunc) << "ZERO";
    std::filesystem::last_write_time(bin, time);
    start_afresh();
    std::string type;
    Bytes body;
    {
        OrdCacheReadScope scope;
        ASSERT_TRUE(read_ord_cache(pack_key_names[0], type, body));
        EXPECT_EQ(body, bytes_of("zero"));
        EXPECT_EQ(type, "text/plain");
    }
    ASSERT_TRUE(read_ord_cache(pack_key_names[0], type, body));
    EXPECT_EQ(body, bytes_of("ZERO"));
    EXPECT_EQ(get_file(bin), "ZERO") << "the pack never writes a cache file";

    // a file the listing did not show is a miss until this process writes it
    start_afresh();
    OrdCacheReadScope scope;
    EXPECT_FALSE(read_ord_cache(pack_key_names[3], type, body));
    EXPECT_EQ(read_ord_cache_name(pack_key_names[3]), "");
    write_ord_cache(pack_key_names[3], "", bytes_of("three"));
    write_ord_cache_name(pack_key_names[3], "Three");
    ASSERT_TRUE(read_ord_cache(pack_key_names[3], type, body));
    EXPECT_EQ(body, bytes_of("three"));
    EXPECT_EQ(type, "");
    EXPECT_EQ(read_ord_cache_name(pack_key_names[3]), "Three");
}

namespace {

// Sets a cache file's time to its whole second, which every host sets exactly, so that an edit in
// place can put it back.
std::filesystem::file_time_type whole_second(const std::string& path) {
    const auto time = std::chrono::floor<std::chrono::seconds>(std::filesystem::last_write_time(path));
    std::filesystem::last_write_time(path, time);
    return time;
}

// Edits a file in place with bytes of the same size and puts its time back: only an answer taken
// from the pack still gives the old bytes.
void edit_unseen(const std::string& path, const std::string& bytes) {
    const auto time = std::filesystem::last_write_time(path);
    ASSERT_EQ(get_file(path).size(), bytes.size());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::filesystem::last_write_time(path, time);
}

}  // namespace

namespace {

// The ".nam" files of the folder, by file name.
std::map<std::string, std::string> name_files() {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ord_cache_folder()))
        if (entry.path().extension() == ".nam") files[entry.path().filename().string()] = get_file(entry.path().string());
    return files;
}

}  // namespace

TEST(OrdCache, NamesWrittenTogetherLeaveWhatOneByOneLeaves) {
    const std::string kept = std::string(64, 'a'), other = std::string(64, 'b') + "_1", empty = std::string(64, 'c') + "_2",
                      fresh = std::string(64, 'd') + "_3", blank = std::string(64, 'e');
    // a name file from before, one another program wrote with another name, one a cut-short write left empty
    auto earlier_files = [&] {
        write_ord_cache_name(kept, "Kept");
        put_file(ord_cache_folder() + "/" + other + ".nam", "Old name");
        put_file(ord_cache_folder() + "/" + empty + ".nam", "");
    };
    const std::vector<std::pair<std::string, std::string>> names = {
        {kept, "Kept"},          {other, "First"},   {fresh, "  Fresh \n"}, {"../" + fresh, "Refused"},
        {blank, "   "},          {empty, "Filled"},  {other, "Second"},     {fresh + "/x", "Refused"},
        {fresh, std::string(60, 'f')}};
    std::map<std::string, std::string> one_by_one;
    {
        ScopedDataRoot root;
        earlier_files();
        for (const auto& [key, name] : names) write_ord_cache_name(key, name);
        one_by_one = name_files();
    }
    ASSERT_EQ(one_by_one.size(), 4u);
    EXPECT_EQ(one_by_one[other + ".nam"], "Second") << "the later name of a key";
    EXPECT_EQ(one_by_one[empty + ".nam"], "Filled");
    for (uint32_t threads : {1u, 6u}) {
        ScopedDataRoot root;
        earlier_files();
        start_afresh();  // a scope of the earlier root may look like the same folder to a clock of whole seconds
        OrdCacheReadScope scope;
        EXPECT_EQ(read_ord_cache_name(empty), "") << "an empty file is no name";
        EXPECT_EQ(read_ord_cache_name(other), "Old name");
        write_ord_cache_names(names, threads);
        EXPECT_EQ(name_files(), one_by_one) << threads << " threads";
        EXPECT_EQ(read_ord_cache_name(other), "Second") << "the kept answers follow the batch";
        EXPECT_EQ(read_ord_cache_name(empty), "Filled");
        EXPECT_EQ(read_ord_cache_name(fresh), std::string(48, 'f'));
        EXPECT_FALSE(path_exists(ord_cache_folder() + "/" + blank + ".nam"));
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(ord_cache_folder()))
            if (entry.path().filename().string().find(".new") != std::string::npos) left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << "no temporary file is left: " << (left.empty() ? "" : left[0]);
    }
}

TEST(OrdCachePack, AnswersThisProcessWroteServeTheNextProcess) {
    // the first start of all: no cache folder when the scope opens, the answers fetched and written
    ScopedDataRoot root;
    const std::string* keys = pack_key_names;
    {
        OrdCacheReadScope scope;
        std::string type;
        Bytes body;
        EXPECT_FALSE(read_ord_cache(keys[0], type, body));
        write_ord_cache(keys[0], "text/plain\nsecond line", bytes_of("zero"));
        write_ord_cache_name(keys[0], "Zero");
        write_ord_cache(keys[1], "", bytes_of("one"));
        write_ord_cache_name(keys[2], "Two");
        ASSERT_TRUE(read_ord_cache(keys[0], type, body));
        for (const std::string& key : {keys[0], keys[1]}) whole_second(cache_path(key, ".bin"));
        whole_second(cache_path(keys[0], ".typ"));
        for (const std::string& key : {keys[0], keys[2]}) whole_second(cache_path(key, ".nam"));
    }
    ASSERT_TRUE(path_exists(pack_file())) << "what was written is packed";
    edit_unseen(cache_path(keys[0], ".bin"), "ZERO");
    edit_unseen(cache_path(keys[0], ".typ"), "TEXT/PLAIN\nsecond line");
    edit_unseen(cache_path(keys[0], ".nam"), "ZERO");
    edit_unseen(cache_path(keys[1], ".bin"), "ONE");
    edit_unseen(cache_path(keys[2], ".nam"), "TWO");
    const std::string packed = "cc_0+text/plain|zero|Zero\ndd_1+|one|\nee_2-||Two\nff_3-||\ncc_9-||\n";
    const std::string files = "cc_0+TEXT/PLAIN|ZERO|ZERO\ndd_1+|ONE|\nee_2-||TWO\nff_3-||\ncc_9-||\n";
    start_afresh();
    EXPECT_EQ(cache_answers(true), packed) << "the next process's first scope answers from the pack";
    EXPECT_EQ(cache_answers(false), files);
    EXPECT_EQ(get_file(cache_path(keys[0], ".bin")), "ZERO") << "the pack never writes a cache file";
}

TEST(OrdCachePack, AWrittenFileOfAnotherSizeIsReadNotPacked) {
    // another program replaces a file this process wrote before the pack is made: its listed size
    // differs from the written one, so what was written is left out of the pack
    const std::pair<const char*, const char*> replaced[] = {{".bin", "longer body"}, {".typ", "text/x-other"}, {".nam", "Another Name"}};
    for (const auto& [ext, bytes] : replaced) {
        ScopedDataRoot root;
        const std::string& key = pack_key_names[0];
        {
            OrdCacheReadScope scope;
            write_ord_cache(key, "text/plain", bytes_of("zero"));
            write_ord_cache_name(key, "Zero");
            const std::string path = cache_path(key, ext);
            ASSERT_TRUE(write_and_replace(path + ".other", path, bytes));
        }
        start_afresh();
        const std::string files = cache_answers(false);
        EXPECT_NE(files.find(bytes), std::string::npos) << ext;
        EXPECT_EQ(cache_answers(true), files) << ext;
    }
}

TEST(OrdCachePack, FormatRoundTripsAndRefusesEveryDamage) {
    const std::vector<PackedCacheFile> files = {{pack_key_names[0] + ".bin", {4, -5}, "body"},
                                                {pack_key_names[0] + ".typ", {10, 1}, "text/plain"},
                                                {pack_key_names[1] + ".nam", {0, 1LL << 60}, ""}};
    const std::string bytes = encode_ord_cache_pack(files);
    std::vector<PackedCacheFile> back;
    ASSERT_TRUE(decode_ord_cache_pack(bytes, back));
    ASSERT_EQ(back.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(back[i].name, files[i].name);
        EXPECT_EQ(back[i].stamp, files[i].stamp);
        EXPECT_EQ(back[i].value, files[i].value);
    }
    ASSERT_TRUE(decode_ord_cache_pack(encode_ord_cache_pack({}), back));
    EXPECT_TRUE(back.empty());
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        EXPECT_FALSE(decode_ord_cache_pack(bytes.substr(0, cut), back)) << cut;
        EXPECT_TRUE(back.empty());
    }
    for (size_t at : {size_t{0}, size_t{30}, bytes.size() / 2, bytes.size() - 1}) {
        std::string flipped = bytes;
        flipped[at] ^= 1;
        EXPECT_FALSE(decode_ord_cache_pack(flipped, back)) << at;
    }
    // a whole pack whose names are no cache files (a path, an unknown kind) is refused too
    for (const std::string& name : {"../" + pack_key_names[0] + ".bin", pack_key_names[0] + ".exe", std::string("x.bin")})
        EXPECT_FALSE(decode_ord_cache_pack(encode_ord_cache_pack({{name, {1, 1}, "x"}}), back)) << name;
}

TEST(RawTx, OutputScriptsAndVarints) {
    uint8_t hash[20] = {7};
    const Bytes p2pkh = p2pkh_script(hash);
    // an input script of 300 bytes (0xFD length) and an inscription of 70,000 bytes (0xFE length)
    Bytes big_body(70000, 0x42);
    const Bytes inscription = inscription_output_script(hash, "image/png", big_body, "", "");
    ASSERT_GT(inscription.size(), 65535u);
    const Bytes tx = build_tx({300, 107}, {{1000, p2pkh}, {1, inscription}, {0, {}}});
    ASSERT_EQ(tx[4], 2);
    ASSERT_EQ(tx[4 + 1 + 36], 0xFD);

    uint64_t value = 0;
    Bytes script;
    ASSERT_TRUE(raw_tx_output_script(tx, 1, value, script));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(script, inscription);
    InscriptionEnvelope env;
    ASSERT_TRUE(locate_inscription_envelope(script, env));
    EXPECT_EQ(env.body, big_body);
    ASSERT_TRUE(raw_tx_output_script(tx, 0, value, script));
    EXPECT_EQ(value, 1000u);
    EXPECT_EQ(script, p2pkh);
    EXPECT_FALSE(raw_tx_output_script(tx, 2, value, script)) << "an empty script";
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(raw_tx_output_script(tx, 3, value, script)) << "past the output count";
    EXPECT_FALSE(raw_tx_output_script(tx, -1, value, script));

    // 0xFE and 0xFF forms of the counts themselves, and every cut of the transaction
    Bytes fe_count = tx;
    fe_count[4] = 0xFE;
    fe_count.insert(fe_count.begin() + 5, {2, 0, 0, 0});
    ASSERT_TRUE(raw_tx_output_script(fe_count, 1, value, script));
    EXPECT_EQ(script, inscription);
    Bytes ff_count = tx;
    ff_count[4] = 0xFF;
    ff_count.insert(ff_count.begin() + 5, {2, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(raw_tx_output_script(ff_count, 0, value, script));
    Bytes huge_count = tx;
    huge_count[4] = 0xFF;
    huge_count.insert(huge_count.begin() + 5, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_FALSE(raw_tx_output_script(huge_count, 0, value, script));
    for (size_t cut : {size_t{0}, size_t{9}, size_t{12}, size_t{40}, size_t{400}, size_t{520}, size_t{560}, tx.size() - 30}) {
        Bytes shorter(tx.begin(), tx.begin() + static_cast<long>(cut));
        EXPECT_FALSE(raw_tx_output_script(shorter, 1, value, script)) << cut;
    }
    // a script length that claims more than the transaction holds
    Bytes lying = build_tx({10}, {{5, p2pkh}});
    lying[4 + 1 + 36 + 1 + 10 + 4 + 1 + 8] = 0xFE;
    EXPECT_FALSE(raw_tx_output_script(lying, 0, value, script));

    // the public transactions: the JAM deploy's second output has a 0xFD script length
    const Bytes raw = hex_decode(mainnet_tx("jam_deploy")["hex"].get<std::string>());
    ASSERT_TRUE(raw_tx_output_script(raw, 1, value, script));
    EXPECT_EQ(script.size(), 0x0385u);
    ASSERT_TRUE(raw_tx_output_script(raw, 2, value, script));
    EXPECT_EQ(value, 0x3ae4ebu);
    EXPECT_EQ(script.size(), 25u);
}
