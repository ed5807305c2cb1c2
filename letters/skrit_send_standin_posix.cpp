// Stand-in for the Skrit send in the native build, which has no windows.
#include "letters/skrit_send_standin.h"

void begin_skrit_send(void*, const std::string&, const std::string&, const std::string&, const std::string&, int64_t,
                      const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, bool) {}
