/*
 * Tells whether a secret still lies in a program's memory after the program has reported that it
 * is done with it. The secret and the word travel over two pipes, and the search runs between the
 * word and the closing of the child's input.
 */
#include "support/secret_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/process_memory.h"

namespace mv::test {

bool secret_in_child(const SecretChild& child, const std::string& secret) {
  // Built before the fork: the child only calls what is safe after it.
  std::vector<char*> argv{const_cast<char*>(child.program)};
  for (const auto& arg : child.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& setting : child.environment) envp.push_back(const_cast<char*>(setting.c_str()));
  envp.push_back(nullptr);

  int to_child[2], from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) {
    ADD_FAILURE() << "pipe failed";
    return true;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::close(to_child[1]);
    ::close(from_child[0]);
    if (child.environment.empty())
      ::execv(child.program, argv.data());
    else
      ::execve(child.program, argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  // Stays true unless a search finds nothing, so a failed exchange never passes for a secret that
  // is gone.
  bool found = true;
  char said[16] = {};
  // One byte of the buffer stays zero to end the string, so a word can have 15 characters at most;
  // "released\n" has 9.
  if (::write(to_child[1], secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
      ::read(from_child[0], said, sizeof said - 1) > 0 && std::string(said) == child.word) {
    // The input pipe is still open here, which keeps the waiting child and its memory in place for
    // the search.
    found = !needles_in_process(pid, {secret}).empty();
  } else {
    ADD_FAILURE() << child.program << " did not say " << child.word;
  }
  ::close(to_child[1]);
  ::close(from_child[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return found;
}

}  // namespace mv::test
