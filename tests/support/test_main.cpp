// Test entry: libcurl is initialised once, as the program does, and when the loopback peers are
// running their CA is trusted by every TLS call of the code under test. The upper layers hand the
// lower ones their calls as the program's start-up does.
#include "core/core_test_hooks.h"
#include "paymail/paymail_startup.h"
#include "ui/account_switch_handler.h"
#include "wallet/http_share.h"
#include "support/test_peers.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    install_paymail_calls();
    install_account_switch_handler();
    testing::InitGoogleTest(&argc, argv);
    if (test_peers().available) tls_test_ca_file = test_peers().ca_file;
    int rc = RUN_ALL_TESTS();
    close_idle_http_handles();
    curl_global_cleanup();
    return rc;
}
