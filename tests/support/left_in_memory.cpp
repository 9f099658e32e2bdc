/*
 * Reports each needle found in a process's memory as a separate non-fatal failure, so one run
 * names them all.
 */
#include "support/left_in_memory.h"

#include <gtest/gtest.h>

#include "support/process_memory.h"

namespace mv::test {

void expect_none_left(pid_t pid, const std::vector<std::string>& needles) {
  for (const auto& needle : needles_in_process(pid, needles)) ADD_FAILURE() << "still in memory: " << needle;
}

}  // namespace mv::test
