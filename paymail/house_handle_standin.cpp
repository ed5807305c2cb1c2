/*
 * Answers every paymail with an empty string, without a network request.
 */
#include "paymail/house_handle_standin.h"

std::string house_handle_for_paymail(const std::string&) { return {}; }
