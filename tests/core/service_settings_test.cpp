// The settings built into the program.
#include "core/service_settings.h"

#include <gtest/gtest.h>

TEST(ServiceSettings, NoHouseServiceIsBuiltIn) {
    // no placeholder address that requests would wait on; the house routes are skipped instead
    EXPECT_EQ(house_host, "");
    EXPECT_EQ(house_ipv4, "");
}
