#pragma once
// The checks of the tests that search a runner's memory for the texts it was
// given once the vault is locked.
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/test_layers.h"

namespace mv::test {

// Key texts unlike any other text of the process, so that finding one means a
// copy the code left behind: the vault's first key, one that is refused, and
// the one set after.
inline const std::string kFirstKey = "Orchid-basalt-Quince-5820-first";
inline const std::string kRefusedKey = "Lantern-fjord-Walnut-1147-refused";
inline const std::string kSecondKey = "Mosaic-tundra-Pepper-6603-second";

// A test failure for every needle still in the memory of the process `pid`.
void expect_none_left(pid_t pid, const std::vector<std::string>& needles);

}  // namespace mv::test
