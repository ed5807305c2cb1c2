// The house service's quota answer naming the paymail role.
#include "fuzz_input.h"
#include "paymail/role_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string role;
    read_paymail_role(fuzz_text(data, size), role);
    return 0;
}
