#pragma once
// The settings store of both programs: registry-style keys and values kept in one
// SQLite file that every station copy, the viewer and outside tools share. Keys and
// value names are compared without case; values hold exactly the bytes the registry
// would hold (ints as 4-byte little-endian binaries, strings with their NUL, the
// 60-byte LogFont as a binary).
//
// Every value operation acts on root key + current key path. A store whose file cannot
// be opened, is not a settings store (not an SQLite database, damaged, or another
// program's database) reads every value as missing and writes nothing; such a file is
// never changed. A store that can only be read (a read-only file or folder) is read.
//
// One store object is used by one thread at a time; any number of objects, threads and
// processes may share the file (WAL mode, waits of up to BusyTimeout() for a writer).

#include "common/log_font.h"
#include "common/sqlite_handle.h"

#include <chrono>
#include <cstdint>
#include <string>

class CRegistryStore {
public:
    // Predefined roots, with the registry's handle values as stored in the file.
    static constexpr uint32_t kClassesRoot = 0x80000000u;
    static constexpr uint32_t kCurrentUser = 0x80000001u;
    static constexpr uint32_t kLocalMachine = 0x80000002u;
    static constexpr uint32_t kUsers = 0x80000003u;

    // Value types.
    static constexpr int kTypeString = 1;
    static constexpr int kTypeExpandString = 2;
    static constexpr int kTypeBinary = 3;
    static constexpr int kTypeDword = 4;

    // Strings longer than this are neither written nor read.
    static constexpr size_t kMaxStringChars = 254;
    static constexpr std::chrono::milliseconds kBusyTimeout{5000};
    // How long an operation waits for another writer: $OSTREVO_STORE_BUSY_MS when it
    // holds a whole number of milliseconds from 1 to 600000, else kBusyTimeout. Read at
    // every open, so a program's stores agree.
    static std::chrono::milliseconds BusyTimeout();

    // ReadWrite creates a missing file (owner-only permissions, in a private folder made
    // when missing), its tables and its journal mode, and takes away the access of others
    // (not of the group) from an existing file that everyone could read; ReadOnly never
    // creates or changes anything and reads a missing file as empty.
    enum class Access { ReadWrite, ReadOnly };

    // What opening the file gave.
    enum class Status {
        Writable,   // the store, read and written
        ReadOnly,   // the store, read only: the file or its folder takes no writes
        Busy,       // another program holds the file locked; opening is tried again
        Missing,    // no file (ReadOnly access)
        NotAStore,  // not an SQLite database, damaged, or holding another program's tables
        CannotOpen, // the file or its folder cannot be had at all
    };

    // The file is opened at the first operation that needs it. The path is always named:
    // only a program's main finds the user's own store (DefaultPath), so nothing below it
    // and no test reaches that store by leaving the path out.
    explicit CRegistryStore(std::string filePath, Access access = Access::ReadWrite);
    ~CRegistryStore();
    CRegistryStore(const CRegistryStore&) = delete;
    CRegistryStore& operator=(const CRegistryStore&) = delete;

    // $OSTREVO_REGISTRY, else $XDG_CONFIG_HOME/ostrevo/registry.sqlite, else
    // ~/.config/ostrevo/registry.sqlite.
    static std::string DefaultPath();

    const std::string& FilePath() const { return filePath_; }
    // Opens the file if not tried yet, or tries again after Busy.
    Status OpenStatus();
    // Why the file is not Writable, in words, for the person running the program.
    const std::string& OpenProblem() const { return openProblem_; }
    // Whether the file opened as a store that can at least be read.
    bool IsOpen();
    // Whether the last failed operation met a file held locked by another program.
    bool LastFailureWasBusy() const { return lastFailureBusy_; }

    // Accepts the four predefined roots; any other value is refused and the root stays.
    bool SetRootKey(uint32_t root);
    uint32_t RootKey() const { return root_; }

    // An empty path selects the root itself. Otherwise opens root\path, creating it
    // (with its parents) when missing and create is set. On success the path becomes the
    // current key; on failure the current key stays as it was.
    bool OpenKey(const std::string& path, bool create);
    const std::string& CurrentKey() const { return currentPath_; }

    // The type of a value of the current key, 0 when it cannot be read.
    int QueryValueType(const std::string& name);
    // Exactly 4 bytes of any type, little-endian; anything else gives defaultValue.
    int32_t ReadDWORD(const std::string& name, int32_t defaultValue);
    // A string or expandable string of at most 255 bytes, up to its first NUL;
    // anything else gives defaultValue.
    std::string ReadString(const std::string& name, const std::string& defaultValue);
    // Exactly 60 bytes of any type replace font; otherwise false and font is untouched.
    bool ReadFont(const std::string& name, LogFont& font);

    // Writes fail when the current key does not exist.
    bool WriteDWORD(const std::string& name, int32_t value);
    // A text longer than kMaxStringChars is not written (false).
    bool WriteString(const std::string& name, const std::string& text);
    bool WriteFont(const std::string& name, const LogFont& font);

    // Groups the operations of one load or save: a write transaction lands whole or not
    // at all, and either kind reads one consistent state while other copies write. Ends
    // with Commit(); a transaction left without it is rolled back. No nesting.
    class Transaction {
    public:
        enum class Mode { Read, Write };
        Transaction(CRegistryStore& store, Mode mode);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        // False when the transaction could not begin (no store, a writer held the file
        // beyond the busy timeout, a read-only file for Mode::Write).
        bool Active() const { return active_; }
        bool Commit();

    private:
        CRegistryStore& store_;
        bool active_ = false;
    };

private:
    struct Value {
        int type = 0;
        std::string data;
    };

    sqlite3* Db();
    Status Open();
    Status OpenForWriting();
    Status OpenForReading();
    Status Classify(int resultCode, const char* action);
    bool Execute(const char* sql);
    sqlite3_stmt* Prepared(SqliteStatement& slot, const char* sql);
    bool KeyExists(const std::string& path);
    bool CreateKey(const std::string& path);
    bool FetchValue(const std::string& name, Value& out);
    bool StoreValue(const std::string& name, int type, const void* data, size_t sizeBytes);

    std::string filePath_;
    Access access_;
    uint32_t root_ = kCurrentUser;
    std::string currentPath_;

    bool openTried_ = false;
    Status status_ = Status::CannotOpen;
    std::string openProblem_;
    bool lastFailureBusy_ = false;
    SqliteDb db_;
    SqliteStatement selectKey_;
    SqliteStatement insertKey_;
    SqliteStatement selectValue_;
    SqliteStatement upsertValue_;
};
