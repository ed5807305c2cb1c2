// Finding the wallet's BSV-20 token lots from the block explorer alone, for when the indexer's
// token lists say nothing: token candidates (token ids and outpoints the wallet has seen) are
// followed from output to spending transaction until outputs that are unspent and paid to a watch
// address are reached. A walk takes at most 48 texts from its stack, so a cycle or an endless chain
// ends there.
// The walk tasks run 4 at a time on parallel_for threads without wallet_mutex and meet only in the
// stage's result list, under the stage mutex. add_token_candidate and map_token_origins read the
// content cache (and map_token_origins owned_ordinals): caller holds wallet_mutex.
#pragma once

#include "ordinals/owned_ordinals.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

inline constexpr int kTokenWalkSteps = 48;

struct TokenCandidates {
    std::vector<std::string> list;
    std::unordered_set<std::string> seen;
};
using TokenOrigins = std::unordered_map<std::string, std::vector<std::string>>;

// The item's token id, or the item itself when it looks like a token and has no cached body.
void add_token_candidate(TokenCandidates& candidates, const std::string& outpoint, CachedBodyMemo* memo = nullptr);
// Files the origin under its cached body's token id (or itself), unless that key is hidden
// (is_hidden_owned, or the index when one is given: the same answer for many origins).
void map_token_origins(TokenOrigins& map, const std::string& origin, const HiddenOwnedIndex* hidden = nullptr,
                       CachedBodyMemo* memo = nullptr);

struct TokenWalkStage {
    const std::vector<std::string>* candidates = nullptr;
    const TokenOrigins* origins = nullptr;
    const std::unordered_set<std::string>* hidden = nullptr;
    const std::vector<std::string>* watch = nullptr;
    std::mutex* mutex = nullptr;
    std::vector<LocalOrd>* result = nullptr;
};
void walk_token_candidates(const TokenWalkStage& stage, uint64_t index);

// Appends every unspent token output of the chain that starts at `start` and is paid to a watch
// address. With `follow` the token's deploy outpoint is walked as well.
void walk_token_chain(const std::string& start, const std::vector<std::string>& watch, std::vector<LocalOrd>& out,
                      bool follow);
