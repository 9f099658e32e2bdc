#pragma once
// Starts a child program, hands it a secret on its standard input, waits for
// the word it writes once it has done with the secret what it was made for,
// and searches its memory while it waits for the end of its input.
#include <string>
#include <vector>

#include "support/test_layers.h"

namespace mv::test {

struct SecretChild {
  const char* program = nullptr;
  std::vector<std::string> args;         // after the program's name
  std::vector<std::string> environment;  // the child's whole environment; empty: the test's own
  std::string word;                      // what it writes when ready, "released\n"
};

// Whether the secret is in the child's memory once it said its word. A child
// that cannot be started or does not say its word is a test failure, and
// answers true (nothing shows the secret gone).
bool secret_in_child(const SecretChild& child, const std::string& secret);

}  // namespace mv::test
