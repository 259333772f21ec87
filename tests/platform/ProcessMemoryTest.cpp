/*
 * Checks that the resident-size reading is plausible, grows when memory is touched, and that the
 * figure is that byte count in millions rounded down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/ProcessMemory.h"

TEST(ProcessMemory, ReportsTheResidentBytes) {
  EXPECT_GT(platform::WorkingSetBytes(), 100000u);
}

TEST(ProcessMemory, GrowsWithMemoryTouched) {
  const uint64_t before = platform::WorkingSetBytes();
  constexpr size_t kTouched = 32 * 1000 * 1000;
  auto block = std::make_unique<char[]>(kTouched);
  std::memset(block.get(), 1, kTouched);
  const uint64_t after = platform::WorkingSetBytes();
  // Only 16,000,000 of the 32,000,000 touched bytes must show up, a margin for other changes in
  // residency.
  EXPECT_GE(after, before + kTouched / 2);
  EXPECT_GE(platform::WorkingSetFigure(), 32u);
  // Reading the block back keeps the memset from being dropped as a dead store.
  EXPECT_EQ(block[kTouched - 1], 1);
}

TEST(ProcessMemory, FigureIsMillionsOfBytesRoundedDown) {
  const unsigned figure = platform::WorkingSetFigure();
  const uint64_t bytes = platform::WorkingSetBytes();
  // Between the two readings the process may grow a little, never by a million bytes.
  EXPECT_LE(figure, bytes / 1000000u);
  EXPECT_GE(figure + 1, bytes / 1000000u);
}
