/*
 * Exercises the settings store, an SQLite file that mimics registry keys and typed values. The
 * fixture's tests work on one store with a key already open, and look at or alter the file behind
 * its back through RawRegistry. The RegistryStoreFile tests open the file themselves, since they
 * are about what opening does: which status results, which files and modes appear, and whether
 * foreign or read-only files keep their bytes. Throughout, a root is chosen first, then a key is
 * opened, and reads and writes go to that current key. Reads that find nothing usable return the
 * caller's default.
 */
#include "common/registry_store.h"

#include "support/file_bytes.h"
#include "support/raw_registry.h"
#include "support/read_only_folder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Five path components, so creating this key also creates four parents.
constexpr const char* kKey = "Software\\Tolvane Software\\Ostrevo\\Camera1\\MuxedCamA";

// Builds the string byte by byte, so that it can hold NULs and values above 0x7F as a stored blob
// does.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

class RegistryStoreTest : public ::testing::Test {
protected:
    // Creates the key through the store itself, so each test starts with it open under the local
    // machine root.
    void SetUp() override
    {
        ASSERT_TRUE(store.SetRootKey(CRegistryStore::kLocalMachine));
        ASSERT_TRUE(store.OpenKey(kKey, true));
    }

    // The order of these members matters. The path needs the folder and the store needs the path,
    // and on the way out the store is destroyed before the folder it lies in.
    TempDir dir;
    std::string path = dir.File("registry.sqlite");
    CRegistryStore store{path};
};

} // namespace

TEST_F(RegistryStoreTest, ValuesAreStoredAsTheRegistryHoldsThem)
{
    EXPECT_TRUE(store.WriteDWORD("JpegQuality", 75));
    EXPECT_TRUE(store.WriteDWORD("TextColor", -2));
    EXPECT_TRUE(store.WriteString("HORZ", "LEFT"));
    LogFont font = DefaultOverlayFont();
    font.lfItalic = 1;
    EXPECT_TRUE(store.WriteFont("OverlayFont", font));

    // Numbers are stored as type 3, binary, in four little-endian bytes, so -2 becomes FE FF FF
    // FF. Text is type 1 and includes its NUL, which makes LEFT five bytes. Each pair is the type
    // followed by the data.
    RawRegistry raw(path);
    EXPECT_EQ(raw.GetValue(kKey, "JpegQuality"), std::make_pair(3, Bytes({75, 0, 0, 0})));
    EXPECT_EQ(raw.GetValue(kKey, "TextColor"), std::make_pair(3, Bytes({0xFE, 0xFF, 0xFF, 0xFF})));
    EXPECT_EQ(raw.GetValue(kKey, "HORZ"), std::make_pair(1, Bytes({'L', 'E', 'F', 'T', 0})));
    const auto fontBytes = font.ToBytes();
    EXPECT_EQ(raw.GetValue(kKey, "OverlayFont"), std::make_pair(3, std::string(fontBytes.begin(), fontBytes.end())));

    EXPECT_EQ(store.ReadDWORD("JpegQuality", 0), 75);
    EXPECT_EQ(store.ReadDWORD("TextColor", 0), -2);
    EXPECT_EQ(store.ReadString("HORZ", ""), "LEFT");
    LogFont read;
    EXPECT_TRUE(store.ReadFont("OverlayFont", read));
    EXPECT_EQ(read, font);
    EXPECT_EQ(store.QueryValueType("HORZ"), CRegistryStore::kTypeString);
    EXPECT_EQ(store.QueryValueType("JpegQuality"), CRegistryStore::kTypeBinary);
    // Type 0 stands for a value that does not exist.
    EXPECT_EQ(store.QueryValueType("Missing"), 0);
}

TEST_F(RegistryStoreTest, KeysAndNamesIgnoreCase)
{
    EXPECT_TRUE(store.WriteDWORD("SaveCount", 9));
    EXPECT_TRUE(store.WriteDWORD("SAVECOUNT", 11)); // the same value, replaced
    // The key is reopened in other letter case with creation off, so it must find the existing
    // row. The count of five below shows that no second spelling of the path was added.
    ASSERT_TRUE(store.OpenKey("software\\TOLVANE SOFTWARE\\ostrevo\\camera1\\muxedcama", false));
    EXPECT_EQ(store.ReadDWORD("savecount", 0), 11);
    EXPECT_EQ(RawRegistry(path).KeyPaths().size(), 5u); // the key and its four parents
}

TEST_F(RegistryStoreTest, ValuesOfTheWrongShapeReadAsTheDefault)
{
    RawRegistry raw(path);
    // A number in the registry's own dword type is accepted too: 10 27 00 00 is 0x2710, or 10000.
    // In binary form only exactly four bytes count as a number.
    raw.PutValue(kKey, "Dword", CRegistryStore::kTypeDword, Bytes({0x10, 0x27, 0, 0}));
    raw.PutValue(kKey, "FiveBytes", CRegistryStore::kTypeBinary, Bytes({1, 0, 0, 0, 0}));
    raw.PutValue(kKey, "ThreeBytes", CRegistryStore::kTypeBinary, Bytes({1, 0, 0}));
    raw.PutValue(kKey, "BinaryText", CRegistryStore::kTypeBinary, Bytes({'a', 0}));
    raw.PutValue(kKey, "Expandable", CRegistryStore::kTypeExpandString, Bytes({'%', 'H', '%', 0}));
    raw.PutValue(kKey, "NoNul", CRegistryStore::kTypeString, "abc");
    // The limit is 255 bytes with the NUL. 254 characters just fit, and one more turns the whole
    // value into the default instead of a shortened text.
    raw.PutValue(kKey, "Longest", CRegistryStore::kTypeString, std::string(254, 'x') + '\0');
    raw.PutValue(kKey, "TooLong", CRegistryStore::kTypeString, std::string(255, 'x') + '\0');
    const auto fontBytes = DefaultOverlayFont().ToBytes();
    const std::string font(fontBytes.begin(), fontBytes.end());
    // A font has to be exactly 60 bytes; 59 and 61 are both refused.
    raw.PutValue(kKey, "ShortFont", CRegistryStore::kTypeBinary, font.substr(0, 59));
    raw.PutValue(kKey, "LongFont", CRegistryStore::kTypeBinary, font + '\0');

    EXPECT_EQ(store.ReadDWORD("Dword", -1), 10000);
    EXPECT_EQ(store.ReadDWORD("FiveBytes", -1), -1);
    EXPECT_EQ(store.ReadDWORD("ThreeBytes", -1), -1);
    EXPECT_EQ(store.ReadDWORD("Missing", -1), -1);
    EXPECT_EQ(store.ReadString("BinaryText", "default"), "default");
    EXPECT_EQ(store.ReadString("Expandable", "default"), "%H%"); // not expanded
    EXPECT_EQ(store.ReadString("NoNul", "default"), "abc");
    EXPECT_EQ(store.ReadString("Longest", "default"), std::string(254, 'x'));
    EXPECT_EQ(store.ReadString("TooLong", "default"), "default");

    // The output starts out with a recognisable face, so the comparison shows that a failed read
    // leaves the caller's font as it was.
    LogFont kept;
    kept.SetFaceName("Kept");
    for (const char* name : {"ShortFont", "LongFont", "Missing"}) {
        LogFont out = kept;
        EXPECT_FALSE(store.ReadFont(name, out)) << name;
        EXPECT_EQ(out, kept) << name;
    }
}

TEST_F(RegistryStoreTest, ATextLongerThan254CharactersIsNotWritten)
{
    ASSERT_TRUE(store.WriteString("OverlayText", "before"));
    EXPECT_TRUE(store.WriteString("Fits", std::string(254, 'y')));
    // The write limit matches the read limit, so no text goes in that could not be read back. The
    // refusal comes without touching the earlier value.
    EXPECT_FALSE(store.WriteString("OverlayText", std::string(255, 'z')));
    EXPECT_EQ(store.ReadString("OverlayText", ""), "before");
    EXPECT_EQ(store.ReadString("Fits", ""), std::string(254, 'y'));
}

TEST_F(RegistryStoreTest, OpenKeyKeepsTheCurrentKeyWhenItFails)
{
    // With creation off a missing key is an error, and the store stays on the key it had. Later
    // reads and writes therefore still go to the old key.
    EXPECT_FALSE(store.OpenKey("Software\\Elsewhere", false));
    EXPECT_EQ(store.CurrentKey(), kKey);
    EXPECT_TRUE(store.OpenKey("Software\\Elsewhere", true));
    EXPECT_EQ(store.CurrentKey(), "Software\\Elsewhere");
    // An empty path selects the root itself, and this works even with creation off.
    EXPECT_TRUE(store.OpenKey("", false));
    EXPECT_EQ(store.CurrentKey(), "");
    EXPECT_TRUE(store.WriteDWORD("AtTheRoot", 1)); // the root key always exists
    EXPECT_EQ(store.ReadDWORD("AtTheRoot", 0), 1);
}

TEST_F(RegistryStoreTest, RootsAreSeparateAndOnlyThePredefinedOnesAreAccepted)
{
    ASSERT_TRUE(store.WriteDWORD("Where", 2));
    // A refused root leaves the current one in force.
    EXPECT_FALSE(store.SetRootKey(0x80000004u));
    EXPECT_EQ(store.RootKey(), CRegistryStore::kLocalMachine);
    ASSERT_TRUE(store.SetRootKey(CRegistryStore::kCurrentUser));
    // The same path was created only under the local machine root, so here neither the open nor
    // the read can reach the 2 stored there.
    EXPECT_FALSE(store.OpenKey(kKey, false));
    EXPECT_EQ(store.ReadDWORD("Where", -1), -1);
}

TEST_F(RegistryStoreTest, WritesFailWhenTheKeyNoLongerExists)
{
    // The rows are removed behind the store's back while it still has the key open. The write has
    // to notice this and fail, and must not leave a value without a key.
    RawRegistry(path).Exec("DELETE FROM reg_keys");
    EXPECT_FALSE(store.WriteDWORD("Lost", 1));
    EXPECT_FALSE(RawRegistry(path).GetValue(kKey, "Lost"));
}

TEST_F(RegistryStoreTest, AnUncommittedTransactionLeavesNothing)
{
    ASSERT_TRUE(store.WriteDWORD("Value", 1));
    {
        // The transaction leaves its scope without Commit, which undoes both the new value and the
        // new key.
        CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Write);
        ASSERT_TRUE(transaction.Active());
        EXPECT_TRUE(store.WriteDWORD("Value", 2));
        EXPECT_TRUE(store.OpenKey("Software\\New", true));
    }
    EXPECT_EQ(store.ReadDWORD("Value", 0), 0); // the key opened inside is gone again, so is its value
    EXPECT_FALSE(store.OpenKey("Software\\New", false));
    // The rollback covers the file but not the store's notion of its current key, which is still
    // the vanished one. The original key has to be opened again before its old value 1 can be
    // seen.
    ASSERT_TRUE(store.OpenKey(kKey, false));
    EXPECT_EQ(store.ReadDWORD("Value", 0), 1);
}

TEST_F(RegistryStoreTest, AReadTransactionSeesOneStateWhileAnotherCopyWrites)
{
    ASSERT_TRUE(store.WriteDWORD("Value", 1));
    // A second store on the same file has its own connection, root and current key, as another
    // process would.
    CRegistryStore other(path);
    ASSERT_TRUE(other.SetRootKey(CRegistryStore::kLocalMachine));
    ASSERT_TRUE(other.OpenKey(kKey, false));

    CRegistryStore::Transaction reading(store, CRegistryStore::Transaction::Mode::Read);
    ASSERT_TRUE(reading.Active());
    // This read comes before the other store writes, so the reader's view of the file is settled
    // by then.
    EXPECT_EQ(store.ReadDWORD("Value", 0), 1);
    {
        CRegistryStore::Transaction writing(other, CRegistryStore::Transaction::Mode::Write);
        ASSERT_TRUE(writing.Active());
        ASSERT_TRUE(other.WriteDWORD("Value", 2));
        // The commit succeeds although the reader is still in its transaction. SQLite allows this
        // in write-ahead mode; with a rollback journal the reader would hold it off.
        ASSERT_TRUE(writing.Commit());
    }
    EXPECT_EQ(store.ReadDWORD("Value", 0), 1);
    ASSERT_TRUE(reading.Commit());
    // Ending the read transaction gives up the old view, and the next read finds the 2.
    EXPECT_EQ(store.ReadDWORD("Value", 0), 2);
}

TEST(RegistryStoreFile, AFileThatIsNotADatabaseIsLeftAlone)
{
    TempDir dir;
    const std::string path = dir.File("registry.sqlite");
    std::string content = "these are the user's notes, not a database\n";
    // The extra lines take the text well past the 100 bytes of an SQLite header, so it is refused
    // for its content and not for being short.
    for (int i = 0; i < 200; ++i)
        content += "line " + std::to_string(i) + "\n";
    std::ofstream(path, std::ios::binary) << content;

    {
        CRegistryStore store(path);
        EXPECT_EQ(store.OpenStatus(), CRegistryStore::Status::NotAStore);
        EXPECT_FALSE(store.IsOpen());
        // Choosing a root only sets state in the object, so it succeeds even with no file open.
        // Whatever needs the file fails or gives the default.
        EXPECT_TRUE(store.SetRootKey(CRegistryStore::kLocalMachine));
        EXPECT_FALSE(store.OpenKey(kKey, true));
        EXPECT_FALSE(store.WriteDWORD("Value", 1));
        EXPECT_EQ(store.ReadDWORD("Value", 7), 7);
        EXPECT_EQ(store.ReadString("Text", "default"), "default");
        CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Write);
        EXPECT_FALSE(transaction.Active());
    }
    // The file is compared only after the store is gone, so changes made while closing would show
    // as well.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

TEST(RegistryStoreFile, AFileThatCannotBeCreatedReadsAsEmpty)
{
    TempDir dir;
    // A plain file stands where the path needs a folder, so the folder cannot be created, whatever
    // rights the user running the test has.
    std::ofstream(dir.File("plain-file")) << "a file where a folder would be";
    CRegistryStore store(dir.File("plain-file/registry.sqlite"));
    EXPECT_EQ(store.OpenStatus(), CRegistryStore::Status::CannotOpen);
    EXPECT_FALSE(store.OpenKey(kKey, true));
    EXPECT_EQ(store.ReadDWORD("Value", 5), 5);
}

TEST(RegistryStoreFile, DefaultPathFollowsTheEnvironment)
{
    TempDir dir;
    // The three variables are tried in this order: the explicit file, then the configuration
    // folder, then .config under the home folder. The latter two start out unset so that the
    // machine's own settings cannot decide the result.
    ScopedEnv registry("OSTREVO_REGISTRY", dir.File("explicit/reg.sqlite"));
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(CRegistryStore::DefaultPath(), dir.File("explicit/reg.sqlite"));

    registry.Set(nullptr);
    config.Set(dir.File("config").c_str());
    EXPECT_EQ(CRegistryStore::DefaultPath(), dir.File("config/ostrevo/registry.sqlite"));

    config.Set(nullptr);
    home.Set(dir.File("home").c_str());
    EXPECT_EQ(CRegistryStore::DefaultPath(), dir.File("home/.config/ostrevo/registry.sqlite"));
    // Naming the file makes nothing: only a store opened for writing does.
    EXPECT_FALSE(std::filesystem::exists(dir.File("explicit")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("config")));
}

namespace {

// A store with one value, written as a station would.
void WriteStore(const std::string& path, int32_t value)
{
    CRegistryStore store(path);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(store.SetRootKey(CRegistryStore::kLocalMachine));
    ASSERT_TRUE(store.OpenKey(kKey, true));
    ASSERT_TRUE(store.WriteDWORD("Value", value));
}

int32_t ReadStoredValue(CRegistryStore& store)
{
    store.SetRootKey(CRegistryStore::kLocalMachine);
    // Opens without creating, so it also works on a read-only store. A missing key and a missing
    // value both give -1.
    if (!store.OpenKey(kKey, false))
        return -1;
    return store.ReadDWORD("Value", -1);
}

} // namespace

TEST(RegistryStoreFile, ANewStoreIsReadableByItsOwnerOnly)
{
    TempDir dir;
    // Neither folder exists yet, so the store has to create them along with the file, and the mode
    // of the inner one is checked too.
    const std::string path = dir.File("config/ostrevo/registry.sqlite");
    WriteStore(path, 1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.File("config/ostrevo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // SQLite normally removes these side files when the last connection closes, so they are
    // checked only if present. The mask 0077 covers the group and everyone else.
    for (const char* journal : {"-wal", "-shm"}) {
        const std::string journalPath = path + journal;
        if (::stat(journalPath.c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 0077, 0u) << journal;
        }
    }
}

TEST(RegistryStoreFile, ReadOnlyAccessCreatesAndChangesNothing)
{
    TempDir dir;
    {
        // Opening a missing file for reading reports Missing and, as the check after the block
        // shows, does not even create the folder.
        CRegistryStore missing(dir.File("config/ostrevo/registry.sqlite"), CRegistryStore::Access::ReadOnly);
        EXPECT_EQ(missing.OpenStatus(), CRegistryStore::Status::Missing);
        EXPECT_EQ(ReadStoredValue(missing), -1);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("config")));

    // A store another tool left in rollback-journal mode keeps that mode and its bytes.
    const std::string path = dir.File("registry.sqlite");
    WriteStore(path, 42);
    RawRegistry(path).Exec("PRAGMA journal_mode=DELETE");
    // Taken after the journal mode is changed, since that rewrites part of the file.
    const std::string before = ReadFileText(path);
    {
        CRegistryStore store(path, CRegistryStore::Access::ReadOnly);
        EXPECT_EQ(store.OpenStatus(), CRegistryStore::Status::ReadOnly);
        EXPECT_EQ(ReadStoredValue(store), 42);
        // Even with creation asked for, a read-only store refuses a new key.
        EXPECT_FALSE(store.OpenKey("Software\\New", true));
        EXPECT_FALSE(store.WriteDWORD("Value", 7));
    }
    EXPECT_EQ(ReadFileText(path), before);

    // An empty file gets no tables.
    const std::string empty = dir.File("empty.sqlite");
    std::ofstream(empty).close();
    {
        CRegistryStore store(empty, CRegistryStore::Access::ReadOnly);
        EXPECT_EQ(ReadStoredValue(store), -1);
    }
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
}

TEST(RegistryStoreFile, AStoreLockedByAnotherProgramIsBusyUntilReleased)
{
    // Shortens the wait for a lock to 100 ms, so the Busy result comes quickly.
    ScopedEnv shortWait{"OSTREVO_STORE_BUSY_MS", "100"};
    TempDir dir;
    const std::string path = dir.File("registry.sqlite");
    WriteStore(path, 9);
    RawRegistry holder(path);
    // In write-ahead mode an exclusive transaction still lets others read. With a rollback journal
    // it keeps out readers as well, which is the state needed here.
    holder.Exec("PRAGMA journal_mode=DELETE");
    holder.Exec("BEGIN EXCLUSIVE");

    CRegistryStore store(path);
    EXPECT_EQ(store.OpenStatus(), CRegistryStore::Status::Busy);
    EXPECT_EQ(ReadStoredValue(store), -1);

    holder.Exec("COMMIT");
    // The same object goes from Busy to Writable, so being locked out is not final: the store
    // tries the file again when it is next asked.
    EXPECT_EQ(store.OpenStatus(), CRegistryStore::Status::Writable);
    EXPECT_EQ(ReadStoredValue(store), 9);
}

TEST(RegistryStoreFile, AStoreInAReadOnlyFolderIsRead)
{
    ReadOnlyFolder folder;
    const std::string path = folder.File("registry.sqlite");
    WriteStore(path, 11);
    // A user whom folder modes do not restrain could still write here, so the test is skipped when
    // the folder cannot really be made read-only.
    if (!folder.MakeReadOnly())
        GTEST_SKIP() << "no way to make a folder read-only here";
    const std::string before = ReadFileText(path);
    {
        // The store is opened for writing and falls back to reading. The status and the problem
        // text tell the caller, while writes and write transactions fail.
        CRegistryStore store(path);
        EXPECT_EQ(store.OpenStatus(), CRegistryStore::Status::ReadOnly);
        EXPECT_FALSE(store.OpenProblem().empty());
        EXPECT_EQ(ReadStoredValue(store), 11);
        EXPECT_FALSE(store.WriteDWORD("Value", 12));
        CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Write);
        EXPECT_FALSE(transaction.Active());
    }
    EXPECT_EQ(ReadFileText(path), before);
}

TEST(RegistryStoreFile, AnotherProgramsDatabaseIsLeftAlone)
{
    TempDir dir;
    const std::string path = dir.File("registry.sqlite");
    // This is a valid SQLite file, but its table is not the store's. Being a database is thus not
    // enough, and the store must not add its own tables to it.
    RawRegistry(path).Exec("CREATE TABLE bookmarks (url TEXT); INSERT INTO bookmarks VALUES ('x')");
    const std::string before = ReadFileText(path);
    {
        CRegistryStore store(path);
        EXPECT_EQ(store.OpenStatus(), CRegistryStore::Status::NotAStore);
        EXPECT_FALSE(store.OpenKey(kKey, true));
    }
    EXPECT_EQ(ReadFileText(path), before);
}

TEST(RegistryStoreBusyTimeout, IsTheEnvironmentsWholeMillisecondsWithinLimitsElseTheDefault)
{
    struct Row {
        const char* text; // null: not set
        long expectedMs;
    };
    // Taken from the constant, so the rows still hold if the default wait changes.
    const long fallback = static_cast<long>(CRegistryStore::kBusyTimeout.count());
    // Accepted values run from 1 to 600000. The whole text must be digits, so a sign, a leading
    // space or a unit gives the default, as does a number too large for an integer. Values out of
    // range are not clamped: 600001 gives the default and not 600000.
    const Row rows[] = {
        {nullptr, fallback}, {"", fallback},      {"250", 250},         {"1", 1},
        {"600000", 600000},  {"600001", fallback}, {"0", fallback},      {"-5", fallback},
        {"abc", fallback},   {"250ms", fallback},  {" 250", fallback},   {"99999999999999999999", fallback},
    };
    for (const Row& row : rows) {
        ScopedEnv busy{"OSTREVO_STORE_BUSY_MS", row.text};
        EXPECT_EQ(CRegistryStore::BusyTimeout().count(), row.expectedMs) << (row.text ? row.text : "(not set)");
    }
}
