// Scratch memory is cut out of a larger mapping so that it starts on a 2 MiB
// edge: the block handed out must be whole, zeroed and aligned, and giving it
// back must return exactly what was kept.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/layer.h"
#include "platform/scratch_memory.h"

namespace mv::platform {
namespace {

constexpr std::size_t kBigPage = std::size_t{2} << 20;

bool mapped(const std::uint8_t* start, std::size_t length) {
  return ::msync(const_cast<std::uint8_t*>(start), length, MS_ASYNC) == 0;
}

TEST(ScratchMemory, IsWholeZeroedAlignedAndGoesBackEntirely) {
  // Around the page and big-page edges, and the key derivation's default 64 MiB.
  const std::size_t sizes[] = {1, 4096, kBigPage - 1, kBigPage, kBigPage + 1, 5 * kBigPage + 4095, 64u << 20};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    std::uint8_t* memory = map_scratch(size);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kBigPage, 0u);
    const std::size_t kept = (size + kBigPage - 1) / kBigPage * kBigPage;
    EXPECT_TRUE(mapped(memory, kept));
    EXPECT_EQ(memory[0], 0);
    EXPECT_EQ(memory[size - 1], 0);
    memory[0] = 1;
    memory[size - 1] = 1;
    unmap_scratch(memory, size);
    EXPECT_FALSE(mapped(memory, 4096));
    EXPECT_FALSE(mapped(memory + kept - 4096, 4096));
  }
}

TEST(ScratchMemory, RefusesWhatCannotBeMapped) {
  EXPECT_EQ(map_scratch(0), nullptr);
  EXPECT_EQ(map_scratch(SIZE_MAX), nullptr);
}

}  // namespace
}  // namespace mv::platform
