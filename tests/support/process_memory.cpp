#include "support/process_memory.h"
#include "support/test_layers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mv::test {

namespace {

struct Region {
  std::string line;  // as /proc/PID/maps shows it
  std::uint64_t start = 0, end = 0;
  bool readable = false;
  std::uint64_t held_kb = 0;  // resident or swapped out
};

// The mappings with how much of each is backed: reading a mapping that holds
// no page only yields zeros, and a web engine reserves many gigabytes so.
std::vector<Region> regions_of(pid_t pid) {
  std::vector<Region> regions;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first, second;
    fields >> first >> second;
    if (first.ends_with(':')) {
      if (!regions.empty() && (first == "Rss:" || first == "Swap:")) regions.back().held_kb += std::stoull(second);
      continue;
    }
    const auto dash = first.find('-');
    if (dash == std::string::npos) continue;
    Region region;
    region.line = line;
    region.start = std::stoull(first.substr(0, dash), nullptr, 16);
    region.end = std::stoull(first.substr(dash + 1), nullptr, 16);
    region.readable = !second.empty() && second[0] == 'r';
    regions.push_back(std::move(region));
  }
  return regions;
}

// Reads address ranges of the process and records which needles they hold.
class Scanner {
 public:
  Scanner(int mem, const std::vector<std::string>& needles) : mem_(mem), needles_(needles), found_(needles.size()) {
    for (const auto& needle : needles) overlap_ = std::max(overlap_, needle.size());
    overlap_ = overlap_ > 0 ? overlap_ - 1 : 0;
  }

  // In pieces: a range can be far larger than what is worth holding at once.
  // Consecutive pieces overlap by the longest needle, less one byte.
  void scan(std::uint64_t start, std::uint64_t end, const std::string& where) {
    constexpr std::uint64_t kPiece = 16u << 20;
    for (std::uint64_t at = start; at < end;) {
      const auto want = static_cast<std::size_t>(std::min(kPiece, end - at));
      piece_.resize(want);
      const ssize_t got = ::pread(mem_, piece_.data(), want, static_cast<off_t>(at));
      if (got <= 0) return;
      piece_.resize(static_cast<std::size_t>(got));
      for (std::size_t i = 0; i < needles_.size(); ++i) {
        const auto hit = piece_.find(needles_[i]);
        if (hit == std::string::npos) continue;
        found_[i] = true;
        if (std::getenv("MV_SHOW_NEEDLES")) {
          std::fprintf(stderr, "needle %zu at %llx in %s\n", i, static_cast<unsigned long long>(at + hit),
                       where.c_str());
          show_surroundings(hit, needles_[i].size());
        }
      }
      const auto read = static_cast<std::uint64_t>(got);
      if (at + read >= end) return;
      at += read > overlap_ ? read - overlap_ : read;
    }
  }

  // The bytes around a hit in hex, 32 to a line, the needle's own as "nn":
  // what kind of record holds it (a saved register area has its control
  // words at fixed places) without writing the secret into a log.
  void show_surroundings(std::size_t hit, std::size_t length) const {
    constexpr std::size_t kBefore = 512, kAfter = 256;
    const std::size_t from = hit > kBefore ? (hit - kBefore) / 32 * 32 : 0;
    const std::size_t to = std::min(piece_.size(), hit + length + kAfter);
    for (std::size_t line = from; line < to; line += 32) {
      std::fprintf(stderr, "  +%05zx ", line);
      for (std::size_t k = line; k < std::min(to, line + 32); ++k) {
        if (k >= hit && k < hit + length)
          std::fputs("nn", stderr);
        else
          std::fprintf(stderr, "%02x", static_cast<unsigned char>(piece_[k]));
      }
      std::fputc('\n', stderr);
    }
  }

  std::vector<std::string> found() const {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < needles_.size(); ++i)
      if (found_[i]) result.push_back(needles_[i]);
    return result;
  }

 private:
  int mem_;
  const std::vector<std::string>& needles_;
  std::vector<bool> found_;
  std::size_t overlap_ = 0;
  std::string piece_;
};

// Calls `run(start, end)` for each stretch of pages of [start, end) that is
// resident or swapped out, as /proc/PID/pagemap tells.
template <class Run>
bool for_each_held_stretch(int pagemap, std::uint64_t start, std::uint64_t end, Run run) {
  const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  constexpr std::size_t kBatch = 4096;
  std::vector<std::uint64_t> entries(kBatch);
  std::uint64_t stretch = 0;
  bool open_stretch = false;
  for (std::uint64_t at = start; at < end;) {
    const auto pages = static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, (end - at) / page));
    const ssize_t got = ::pread(pagemap, entries.data(), pages * sizeof(std::uint64_t),
                                static_cast<off_t>(at / page * sizeof(std::uint64_t)));
    if (got != static_cast<ssize_t>(pages * sizeof(std::uint64_t))) return false;
    for (std::size_t i = 0; i < pages; ++i, at += page) {
      const bool held = (entries[i] >> 62) != 0;  // bit 63 present, bit 62 swapped
      if (held && !open_stretch) stretch = at, open_stretch = true;
      if (!held && open_stretch) run(stretch, at), open_stretch = false;
    }
  }
  if (open_stretch) run(stretch, end);
  return true;
}

}  // namespace

std::vector<std::string> needles_in_process(pid_t pid, const std::vector<std::string>& needles) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return {};
  const int pagemap = ::open((proc + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  Scanner scanner(mem, needles);
  constexpr std::uint64_t kLarge = 64u << 20;
  for (const Region& mapping : regions_of(pid)) {
    if (!mapping.readable || mapping.held_kb == 0) continue;
    const std::string& line = mapping.line;
    if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
    // A large mapping mostly unbacked is read only where it holds pages;
    // everything else (and anything pagemap cannot tell) is read whole.
    const bool sparse =
        mapping.end - mapping.start > kLarge && mapping.held_kb * 1024 * 2 < mapping.end - mapping.start;
    if (sparse && pagemap >= 0 &&
        for_each_held_stretch(pagemap, mapping.start, mapping.end,
                              [&](std::uint64_t from, std::uint64_t to) { scanner.scan(from, to, line); }))
      continue;
    scanner.scan(mapping.start, mapping.end, line);
  }
  if (pagemap >= 0) ::close(pagemap);
  ::close(mem);
  return scanner.found();
}

}  // namespace mv::test
