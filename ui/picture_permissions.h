// The letters whose remote pictures the user allowed in this run, as the "Show pictures" anchor
// adds to them: at most 400 keys, the oldest 200 forgotten when a key would make it more.
#pragma once

#include <string>
#include <vector>

// Adds the key unless it is listed already; over 400 keys, the first 200 are dropped.
void allow_pictures_for(std::vector<std::string>& allowed, const std::string& key);
