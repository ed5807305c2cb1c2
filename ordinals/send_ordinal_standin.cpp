// Stand-in for handing over an inscription or token: every send is refused before any coin is
// touched. Delete when the ordinal sender lands.
#include "ordinals/send_ordinal_standin.h"

std::string tw_vorn_send_ordinal(const std::string&, const std::string&, const std::string&) {
    return "error: Sending ordinals is not built yet.";
}
