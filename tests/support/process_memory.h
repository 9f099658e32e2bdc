#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>
#include "support/test_layers.h"

namespace mv::test {

// Searches every readable mapping of a live process (as a core image would hold
// it) for each needle; returns the needles found. Needs the right to read
// /proc/PID/mem (the tests run as root or as the parent of the process).
std::vector<std::string> needles_in_process(pid_t pid, const std::vector<std::string>& needles);

}  // namespace mv::test
