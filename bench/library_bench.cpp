// The library's cost against its size: list_files and one create_folder (which
// rewrites and syncs the whole index) on vaults of 1,000, 10,000 and 100,000
// files, each with a tenth as many folders, nested up to a few levels.
//   build/bench/library_bench [--benchmark_filter=…]
// The vault folder lies under $TMPDIR (default /var/tmp), so saves reach a disk.
// Each benchmark ends with the fitted complexity; "BigO" near N and a small
// RMS mean the cost grows linearly.
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/layer.h"
#include "format/ids.h"
#include "library/listing.h"
#include "library/vault_state.h"

// A bench drives the core from above, as the app layer does.
using namespace mv::app;

namespace {

namespace fs = std::filesystem;

fs::path bench_root() {
  const char* tmp = ::getenv("TMPDIR");
  std::string pattern = (fs::path(tmp && *tmp ? tmp : "/var/tmp") / "mv-library-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

std::string fresh_id() {
  auto id = new_id();
  if (!id) std::abort();
  return *id;
}

// A library like a photo collection: files spread over the folders and the top level.
Index make_index(std::size_t files) {
  std::mt19937_64 rng(files);
  Index index;
  const std::size_t folders = files / 10;
  index.folders.reserve(folders);
  for (std::size_t i = 0; i < folders; ++i) {
    std::optional<std::string> parent;
    if (i >= 8 && rng() % 4 != 0) parent = index.folders[rng() % i].id;
    index.folders.push_back({fresh_id(), "Álbum " + std::to_string(i), parent, 1700000000 + i});
  }
  index.entries.reserve(files);
  for (std::size_t i = 0; i < files; ++i) {
    Entry e;
    e.id = fresh_id();
    e.name = SecretString("IMG_2024" + std::to_string(100000 + i) + "_férias.jpg");
    e.size = 1000000 + rng() % 9000000;
    e.key = SecretString(std::string_view("q83vEjRWeJASNFZ4kBI0VniQEjRWeJASNFZ4kBI0Vng="));
    e.added = 1700000000 + i;
    e.modified = 1600000000 + i;
    if (folders && rng() % 5 != 0) e.folder = index.folders[rng() % folders].id;
    index.entries.push_back(std::move(e));
  }
  return index;
}

struct BenchVault {
  fs::path root = bench_root();
  AppState app;
  Dispatcher dispatcher{app, 1};

  explicit BenchVault(std::size_t files) {
    app.state.vault_dir = root / "vault";
    app.state.temp_dir = root / "temp";
    app.state.unlocked.emplace();
    app.state.unlocked->index = make_index(files);
  }
  ~BenchVault() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  CommandOutcome run(const char* name, nlohmann::json args = nlohmann::json::object()) {
    return dispatcher.run(name, args);
  }
};

void set_counters(benchmark::State& state, std::size_t files) {
  state.SetComplexityN(static_cast<std::int64_t>(files));
  state.counters["files"] = static_cast<double>(files);
}

// The whole command: arguments, the copy under the lock, the JSON text.
void BM_ListFiles(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  BenchVault vault(files);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto listing = vault.run("list_files");
    if (!listing) state.SkipWithError(listing.error().text().c_str());
    bytes = listing->size();
    benchmark::DoNotOptimize(listing);
  }
  set_counters(state, files);
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

// Only the part that holds the lock: copying folders and file views.
void BM_ListingCopyUnderLock(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  BenchVault vault(files);
  for (auto _ : state) {
    auto copy = copy_listing(vault.app.state.unlocked->index);
    benchmark::DoNotOptimize(copy);
  }
  set_counters(state, files);
}

// One new folder at the top level: name checks against every sibling, then the
// whole index serialised, sealed, written, synced and renamed. The folder is
// taken out of memory again between iterations so every run sees the same size.
void BM_CreateFolder(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  BenchVault vault(files);
  std::size_t n = 0;
  for (auto _ : state) {
    auto made = vault.run("create_folder", {{"name", "Nova pasta " + std::to_string(n++)}, {"parent", nullptr}});
    if (!made) state.SkipWithError(made.error().text().c_str());
    state.PauseTiming();
    vault.app.state.unlocked->index.folders.pop_back();
    state.ResumeTiming();
  }
  set_counters(state, files);
  state.counters["index_bytes"] = static_cast<double>(fs::file_size(vault.app.state.vault_dir / kIndexFileName));
}

// The parts of every save, for reading the create_folder figures: the index as
// JSON text, and the whole of save_index (text, seal, write, sync, rename).
void BM_SerializeIndex(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  BenchVault vault(files);
  for (auto _ : state) {
    auto text = serialize_index(vault.app.state.unlocked->index);
    benchmark::DoNotOptimize(text);
  }
  set_counters(state, files);
}

void BM_SaveIndex(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  BenchVault vault(files);
  for (auto _ : state) {
    auto saved = save_index(*vault.app.state.unlocked, vault.app.state.vault_dir);
    if (!saved) state.SkipWithError(saved.error().text().c_str());
  }
  set_counters(state, files);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

}  // namespace

BENCHMARK(BM_ListFiles)->Apply(sizes);
BENCHMARK(BM_ListingCopyUnderLock)->Apply(sizes);
BENCHMARK(BM_CreateFolder)->Apply(sizes);
BENCHMARK(BM_SerializeIndex)->Apply(sizes);
BENCHMARK(BM_SaveIndex)->Apply(sizes);

BENCHMARK_MAIN();
