#include "support/process_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mv::test {

std::vector<std::string> needles_in_process(pid_t pid, const std::vector<std::string>& needles) {
  std::vector<bool> found(needles.size(), false);
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  std::string line;
  std::string region;
  while (mem >= 0 && std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.empty() || perms[0] != 'r') continue;
    if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
    const auto dash = range.find('-');
    const auto start = std::stoull(range.substr(0, dash), nullptr, 16);
    const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
    region.assign(end - start, '\0');
    const ssize_t got = ::pread(mem, region.data(), region.size(), static_cast<off_t>(start));
    if (got <= 0) continue;
    region.resize(static_cast<std::size_t>(got));
    for (std::size_t i = 0; i < needles.size(); ++i) {
      const auto at = region.find(needles[i]);
      if (at == std::string::npos) continue;
      found[i] = true;
      if (std::getenv("MV_SHOW_NEEDLES")) std::fprintf(stderr, "needle %zu at +%zx in %s\n", i, at, line.c_str());
    }
  }
  if (mem >= 0) ::close(mem);
  std::vector<std::string> result;
  for (std::size_t i = 0; i < needles.size(); ++i)
    if (found[i]) result.push_back(needles[i]);
  return result;
}

}  // namespace mv::test
