// The free-space floor shared by every station copy: its place in the settings store,
// the checks of what is read, the bytes it keeps free, and the checks of the dialog.

#include "ostrevo/settings/free_space_floor.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// The shift is done in 64 bits, and products such as 100 * kGB stay in 64 bits as well; they would
// not fit into an int.
constexpr int64_t kMB = int64_t{1} << 20;
constexpr int64_t kGB = int64_t{1} << 30;

TEST(FreeSpaceFloorStore, IsFivePercentUntilStoredAndThenReadBackByEveryCopy)
{
    TempDir dir;
    CRegistryStore writer(dir.File("registry.sqlite"));
    EXPECT_EQ(ReadFreeSpaceFloor(writer), FreeSpaceFloor{});
    // Two kinds of absence are kept apart: an open store without the values gives the default
    // floor, while a store that cannot be opened gives no floor at all.
    CRegistryStore notAStore(dir.File("no-store/registry.sqlite"), CRegistryStore::Access::ReadOnly);
    EXPECT_EQ(ReadFreeSpaceFloor(notAStore), std::nullopt) << "a reader keeps the floor it had";
    EXPECT_EQ(FreeSpaceFloor{}.percent, 5);
    ASSERT_TRUE(WriteFreeSpaceFloor(writer, FreeSpaceFloor{5, 2048}));
    CRegistryStore reader(dir.File("registry.sqlite"), CRegistryStore::Access::ReadOnly);
    EXPECT_EQ(ReadFreeSpaceFloor(reader), (FreeSpaceFloor{5, 2048}));
    // Looks the values up by key and name, as another program would. The fallback of -1 is no
    // valid value, so a missing one shows.
    ASSERT_TRUE(reader.SetRootKey(CRegistryStore::kLocalMachine) && reader.OpenKey(kStorageKey, false));
    EXPECT_EQ(reader.ReadDWORD("FreeSpacePercent", -1), 5);
    EXPECT_EQ(reader.ReadDWORD("FreeSpaceMB", -1), 2048);
}

struct StoredCase {
    int32_t percent;
    int32_t sizeMB;
    FreeSpaceFloor read;
};

class FreeSpaceFloorStored : public ::testing::TestWithParam<StoredCase> {};

TEST_P(FreeSpaceFloorStored, ValuesOutOfRangeReadAsTheDefault)
{
    TempDir dir;
    CRegistryStore store(dir.File("registry.sqlite"));
    // The values are written directly and not through WriteFreeSpaceFloor, so numbers out of range
    // reach the store whatever that function does with them.
    ASSERT_TRUE(store.SetRootKey(CRegistryStore::kLocalMachine) && store.OpenKey(kStorageKey, true));
    ASSERT_TRUE(store.WriteDWORD("FreeSpacePercent", GetParam().percent));
    ASSERT_TRUE(store.WriteDWORD("FreeSpaceMB", GetParam().sizeMB));
    EXPECT_EQ(ReadFreeSpaceFloor(store), GetParam().read);
}

// The two values are judged separately: a percentage outside 0 to 50 becomes 5 and a negative size
// becomes 0, while the other value is kept. So {10, -4} reads as {10, 0}, not as the whole
// default.
INSTANTIATE_TEST_SUITE_P(Cases, FreeSpaceFloorStored,
                         ::testing::Values(StoredCase{0, 0, {0, 0}}, StoredCase{50, 0, {50, 0}},
                                           StoredCase{51, 0, {5, 0}}, StoredCase{-1, 0, {5, 0}},
                                           StoredCase{10, -4, {10, 0}}, StoredCase{10, 4, {10, 4}}));

struct BytesCase {
    FreeSpaceFloor floor;
    int64_t diskBytes;
    int64_t floorBytes;
};

class FreeSpaceFloorBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(FreeSpaceFloorBytes, KeepsTheShareOrTheSizeFree)
{
    EXPECT_EQ(FloorBytes(GetParam().floor, GetParam().diskBytes), GetParam().floorBytes);
}

// 1 % of 21 GB would be about 0.2 GB and is raised to 1 GB; at exactly 20 GB the share stays as
// computed. A size of 20 MB on a disk of 20 MB would leave no room, so 5 % of it, 1 MB, is used
// instead. A disk of 0 bytes gives a floor of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreeSpaceFloorBytes,
    ::testing::Values(BytesCase{{5, 0}, 100 * kGB, 5 * kGB},
                      BytesCase{{5, 0}, 20 * kMB, kMB},
                      BytesCase{{1, 0}, 21 * kGB, kGB},          // at least 1 GB beyond 20 GB
                      BytesCase{{1, 0}, 20 * kGB, 20 * kGB / 100}, // not at 20 GB
                      BytesCase{{0, 0}, 100 * kGB, 0},           // nothing is kept free
                      BytesCase{{0, 5}, 20 * kMB, 5 * kMB},
                      BytesCase{{0, 20}, 20 * kMB, kMB},         // a size the disk cannot hold: 5 %
                      BytesCase{{5, 0}, 0, 0}));

struct ProblemCase {
    FreeSpaceFloor floor;
    int64_t smallestDiskBytes;
    const char* problem; // "" when the floor can be kept
};

class FreeSpaceFloorProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(FreeSpaceFloorProblems, TellsWhyAFloorCannotBeKept)
{
    const std::optional<std::string> problem = FreeSpaceFloorProblem(GetParam().floor, GetParam().smallestDiskBytes);
    // A floor without a problem gives no string, which is compared here as "".
    EXPECT_EQ(problem.value_or(""), GetParam().problem);
}

// Both ends of 0 to 50 % are allowed. A disk of 1 GB holds 1024 MB, so a size of 1023 passes and
// 1024 is refused, as it must be smaller than the disk. With a smallest disk of 0 bytes there is
// nothing to compare the size with, and even 4096 passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreeSpaceFloorProblems,
    ::testing::Values(ProblemCase{{0, 0}, kGB, ""}, ProblemCase{{50, 0}, kGB, ""},
                      ProblemCase{{51, 0}, kGB, "The free-space floor must be between 0 and 50 %."},
                      ProblemCase{{-1, 0}, kGB, "The free-space floor must be between 0 and 50 %."},
                      ProblemCase{{0, 1023}, kGB, ""},
                      ProblemCase{{0, 1024}, kGB,
                                  "The free-space floor must be smaller than the disk: the smallest disk with "
                                  "archives holds 1.00 GB."},
                      ProblemCase{{0, 4096}, 0, ""}));

} // namespace
