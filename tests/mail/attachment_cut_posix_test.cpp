// A saved attachment with its write cut short by a file-size limit, as on a full disk: the save is
// refused, the older copy stays whole under the attachment's name and no part file is left beside it.
#include "mail/attachment_fetch.h"

#include "support/file_size_limit_posix.h"

#include "crafted_peers.h"

#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

namespace {

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(AttachmentCutWrites, ASaveCutShortKeepsTheOlderCopy) {
    QM_REQUIRE_PEERS();
    AppDataScope appdata(test_peers().dir + "/appdata-cut");
    std::vector<Attachment> list;
    ASSERT_EQ(imap_list_attachments(crafted_mailbox(), "", "5", list), "");
    ASSERT_EQ(list.size(), 5u);
    const Attachment& long_one = list[4];  // more than the 8 bytes the limit lets through
    std::string path;
    ASSERT_EQ(download_attachment(crafted_mailbox(), "", "5", long_one, path), "");
    const std::string saved = bytes_of(path);
    ASSERT_GT(saved.size(), 8u);
    {
        FileSizeLimit full_disk(8);
        EXPECT_EQ(download_attachment(crafted_mailbox(), "", "5", long_one, path), "Could not save the file.");
    }
    EXPECT_EQ(bytes_of(path), saved);
    EXPECT_FALSE(std::ifstream(path + ".part").good());
    // the next save, with room again, works
    EXPECT_EQ(download_attachment(crafted_mailbox(), "", "5", long_one, path), "");
    EXPECT_EQ(bytes_of(path), saved);
}
