/*
 * Answers a listing request with no rows and a fixed error sentence.
 */
#include "ordinals/ord_list_standin.h"

std::string tw_vorn_list_ordinals(std::vector<TwVornOrdRow>& rows, bool, bool) {
    rows.clear();
    return "error: the ordinal listing is not built yet";
}
