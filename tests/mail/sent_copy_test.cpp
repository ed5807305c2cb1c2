#include "mail/sent_copy.h"

#include <gtest/gtest.h>

TEST(SentCopy, AppendUidResponseCode) {
    EXPECT_EQ(parse_appenduid("pn3 OK [APPENDUID 38505 3955] APPEND completed\r\n"), "3955");
    EXPECT_EQ(parse_appenduid("pn3 OK APPEND completed\r\n"), "");
    EXPECT_EQ(parse_appenduid("pn3 OK [APPENDUID 38505] done"), "");
    EXPECT_EQ(parse_appenduid("pn3 OK [APPENDUID 38505  12] done"), "");
    EXPECT_EQ(parse_appenduid("pn3 OK [appenduid 1 2] done"), "");
    EXPECT_EQ(parse_appenduid("pn3 OK [APPENDUID 1 7]"), "7");
}
