// Live output shared by the watches: one block per round, in place on a terminal, until a count or Ctrl-C.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ddhost {

// Shows round n's block from `next(n)` for n = 0, 1, ... until `count` rounds (0: no end) or Ctrl-C. On a
// terminal each block replaces the one before; elsewhere blocks follow, text ones a blank line apart. `next`
// returns nothing when Ctrl-C came while it waited; a Ctrl-C later in a round ends the loop after its block.
void show_live_blocks(long long count, bool json, const std::function<std::optional<std::string>(long long)>& next);

// Whether Ctrl-C came since show_live_blocks began: for the waits inside `next`.
bool live_interrupted();

// Waits `seconds` in short steps, so that Ctrl-C ends the wait at once.
void live_wait(double seconds);

}  // namespace ddhost
