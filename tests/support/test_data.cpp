/*
 * Loads test files as raw bytes and parses JSON without exceptions, so a missing file gives empty
 * text and then a discarded value.
 */
#include "support/test_data.h"
#include "support/test_peers.h"

#include <fstream>
#include <sstream>

#ifndef QM_TEST_DATA
#define QM_TEST_DATA "tests/data"
#endif

std::string read_test_file(const std::string& relative) {
    std::ifstream in(native_path(QM_TEST_DATA) + "/" + relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

nlohmann::json read_test_json(const std::string& relative) {
    return nlohmann::json::parse(read_test_file(relative), nullptr, false);
}
