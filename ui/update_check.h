// The update check's reading of the product page, as plain functions: the build number of a version
// text and the number the page announces. The job that reads the page and the prompt are in
// update_check_win.h.
#pragma once

#include <string>

// The build number of a version text "A.B": A x 1000 + B, with B read as at most three digits padded
// on the right with zeros (0.003 gives 3, 0.3 gives 300, 1.2 gives 1200, 0.0035 gives 3); -1 for an
// empty text, one without a dot, or one whose part before the dot is not all digits.
int version_number(const std::string& text);

// The build the page announces: every "Current build" and then every "Version" in the page, each
// followed by blanks, ":" or "=" and a run of digits and dots; the last valid number found wins, so
// one after "Version" wins over one after "Current build". -1 when the page names none.
int announced_build(const std::string& page);
