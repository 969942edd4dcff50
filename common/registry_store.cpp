#include "common/registry_store.h"

#include "common/unique_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The schema is shared with the viewer, other station copies and outside tools.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys (
  root INTEGER NOT NULL,
  path TEXT NOT NULL COLLATE NOCASE,
  PRIMARY KEY (root, path));
CREATE TABLE IF NOT EXISTS reg_values (
  root INTEGER NOT NULL,
  path TEXT NOT NULL COLLATE NOCASE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (root, path, name));
)sql";

constexpr size_t kStringBufferBytes = CRegistryStore::kMaxStringChars + 1;

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

bool IsBusy(int resultCode)
{
    const int primary = resultCode & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// A file URI for the path, with the characters a URI gives a meaning escaped.
std::string FileUri(const std::string& path, const char* query)
{
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

enum class Tables { Ours, None, Foreign };

// Reads the schema: the first read of the file, where a lock, a damaged file or a file
// that is no database shows.
int ReadTables(sqlite3* db, Tables& tables)
{
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &raw, nullptr);
    const SqliteStatement statement(raw);
    if (rc != SQLITE_OK)
        return rc;
    bool any = false;
    bool ours = false;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        const std::string table = name ? name : "";
        any = true;
        ours = ours || table == "reg_keys" || table == "reg_values";
    }
    if (rc != SQLITE_DONE)
        return rc;
    tables = ours ? Tables::Ours : (any ? Tables::Foreign : Tables::None);
    return SQLITE_OK;
}

// A folder made for the store is private: the store may hold addresses and names of the
// person's cameras.
void CreatePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    if (folder.empty() || std::filesystem::exists(folder, ignored))
        return;
    if (std::filesystem::create_directories(folder, ignored))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
}

// SQLite would create the file readable by everyone; it is made first, owner only, and
// SQLite gives its journal files the same permissions.
void CreatePrivateFile(const std::string& path)
{
    const UniqueFd created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
}

// A store of an earlier version may have been made readable by everyone; it holds the
// network cameras' passwords, so others lose their access to it and its journal files.
// Group access is the person's own choice and stays.
void HideFromOthers(const std::string& path)
{
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
        struct stat status {};
        if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IROTH) != 0)
            ::chmod(file.c_str(), status.st_mode & 07770);
    }
}

} // namespace

CRegistryStore::CRegistryStore(std::string filePath, Access access) : filePath_(std::move(filePath)), access_(access)
{
}

CRegistryStore::~CRegistryStore() = default;

std::chrono::milliseconds CRegistryStore::BusyTimeout()
{
    constexpr long kLongestMs = 600000;
    const std::string text = EnvironmentValue("OSTREVO_STORE_BUSY_MS");
    long milliseconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || milliseconds < 1
        || milliseconds > kLongestMs)
        return kBusyTimeout;
    return std::chrono::milliseconds(milliseconds);
}

std::string CRegistryStore::DefaultPath()
{
    std::filesystem::path path;
    if (std::string explicitPath = EnvironmentValue("OSTREVO_REGISTRY"); !explicitPath.empty()) {
        path = explicitPath;
    } else {
        std::filesystem::path config = EnvironmentValue("XDG_CONFIG_HOME");
        if (config.empty()) {
            const std::string home = EnvironmentValue("HOME");
            config = std::filesystem::path(home.empty() ? "." : home) / ".config";
        }
        path = config / "ostrevo" / "registry.sqlite";
    }
    return path.string();
}

bool CRegistryStore::IsOpen()
{
    return Db() != nullptr;
}

CRegistryStore::Status CRegistryStore::OpenStatus()
{
    if (openTried_ && status_ == Status::Busy) {
        // Statements belong to the connection being replaced.
        selectKey_.reset();
        insertKey_.reset();
        selectValue_.reset();
        upsertValue_.reset();
        openTried_ = false;
    }
    Db();
    return status_;
}

sqlite3* CRegistryStore::Db()
{
    // A busy file is opened again only through OpenStatus: every value operation here
    // would otherwise wait out the busy timeout once more.
    if (!openTried_) {
        openTried_ = true;
        openProblem_.clear();
        status_ = Open();
        if (status_ != Status::Writable && status_ != Status::ReadOnly)
            db_.reset();
    }
    return db_.get();
}

CRegistryStore::Status CRegistryStore::Open()
{
    if (access_ == Access::ReadOnly)
        return OpenForReading();
    CreatePrivateFolder(std::filesystem::path(filePath_).parent_path());
    CreatePrivateFile(filePath_);
    HideFromOthers(filePath_);
    return OpenForWriting();
}

CRegistryStore::Status CRegistryStore::Classify(int resultCode, const char* action)
{
    openProblem_ = std::string(action) + ": " + (db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(resultCode));
    const int primary = resultCode & 0xFF;
    if (IsBusy(resultCode))
        return Status::Busy;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return Status::NotAStore;
    return Status::CannotOpen;
}

CRegistryStore::Status CRegistryStore::OpenForWriting()
{
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(filePath_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK)
        return OpenForReading();
    sqlite3_busy_timeout(db_.get(), static_cast<int>(BusyTimeout().count()));

    // Nothing is written before the file has shown itself to be a database that is not
    // another program's.
    Tables tables = Tables::None;
    rc = ReadTables(db_.get(), tables);
    if (rc != SQLITE_OK) {
        const Status status = Classify(rc, "cannot read it");
        // A store in a folder that takes no journal files can still be read.
        return status == Status::CannotOpen ? OpenForReading() : status;
    }
    if (tables == Tables::Foreign) {
        openProblem_ = "it holds another program's tables";
        return Status::NotAStore;
    }
    if (sqlite3_db_readonly(db_.get(), "main") == 1)
        return OpenForReading();
    if (const int walRc = sqlite3_exec(db_.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        walRc != SQLITE_OK) {
        const Status status = Classify(walRc, "cannot set its journal mode");
        return status == Status::CannotOpen ? OpenForReading() : status;
    }
    if (const int schemaRc = sqlite3_exec(db_.get(), kSchema, nullptr, nullptr, nullptr); schemaRc != SQLITE_OK) {
        const Status status = Classify(schemaRc, "cannot create its tables");
        return status == Status::CannotOpen ? OpenForReading() : status;
    }
    openProblem_.clear();
    return Status::Writable;
}

CRegistryStore::Status CRegistryStore::OpenForReading()
{
    const std::string writeProblem = openProblem_;
    db_.reset();
    struct stat status {};
    if (::stat(filePath_.c_str(), &status) != 0) {
        const int error = errno;
        openProblem_ = std::string("cannot open it: ") + std::strerror(error);
        return error == ENOENT && access_ == Access::ReadOnly ? Status::Missing : Status::CannotOpen;
    }
    // Without a folder that takes the journal's shared-memory file, a store can only be
    // read as unchanging; nobody can write it there either.
    for (const char* query : {"mode=ro", "mode=ro&immutable=1"}) {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(FileUri(filePath_, query).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                       nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK)
            continue;
        sqlite3_busy_timeout(db_.get(), static_cast<int>(BusyTimeout().count()));
        Tables tables = Tables::None;
        const int readRc = ReadTables(db_.get(), tables);
        if (readRc == SQLITE_OK) {
            if (tables == Tables::Foreign) {
                openProblem_ = "it holds another program's tables";
                return Status::NotAStore;
            }
            openProblem_ = access_ == Access::ReadOnly ? std::string()
                                                       : (writeProblem.empty() ? "it takes no writes" : writeProblem);
            return Status::ReadOnly;
        }
        const Status status = Classify(readRc, "cannot read it");
        if (status != Status::CannotOpen)
            return status;
    }
    db_.reset();
    if (openProblem_.empty())
        openProblem_ = "cannot open it";
    return Status::CannotOpen;
}

bool CRegistryStore::Execute(const char* sql)
{
    const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        lastFailureBusy_ = IsBusy(rc);
    return rc == SQLITE_OK;
}

sqlite3_stmt* CRegistryStore::Prepared(SqliteStatement& slot, const char* sql)
{
    if (!slot) {
        sqlite3* db = Db();
        if (!db)
            return nullptr;
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return nullptr;
        }
        slot.reset(raw);
    }
    return slot.get();
}

bool CRegistryStore::SetRootKey(uint32_t root)
{
    if (root != kClassesRoot && root != kCurrentUser && root != kLocalMachine && root != kUsers)
        return false;
    root_ = root;
    return true;
}

bool CRegistryStore::KeyExists(const std::string& path)
{
    sqlite3_stmt* statement = Prepared(selectKey_, "SELECT 1 FROM reg_keys WHERE root = ?1 AND path = ?2");
    if (!statement)
        return false;
    SqliteStatementUse use(statement);
    sqlite3_bind_int64(statement, 1, root_);
    BindText(statement, 2, path);
    return sqlite3_step(statement) == SQLITE_ROW;
}

bool CRegistryStore::CreateKey(const std::string& path)
{
    sqlite3_stmt* statement = Prepared(insertKey_, "INSERT OR IGNORE INTO reg_keys (root, path) VALUES (?1, ?2)");
    if (!statement || !Execute("SAVEPOINT create_key"))
        return false;
    // As in the registry, the parents of a new key come into being with it.
    bool created = true;
    for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
        if (end != 0) {
            SqliteStatementUse use(statement);
            sqlite3_bind_int64(statement, 1, root_);
            BindText(statement, 2, path.substr(0, end));
            created = sqlite3_step(statement) == SQLITE_DONE;
        }
        if (!created || end == std::string::npos)
            break;
    }
    if (!created) {
        Execute("ROLLBACK TO create_key");
        Execute("RELEASE create_key");
        return false;
    }
    return Execute("RELEASE create_key");
}

bool CRegistryStore::OpenKey(const std::string& path, bool create)
{
    if (path.empty()) {
        currentPath_.clear();
        return true;
    }
    if (!KeyExists(path) && !(create && CreateKey(path)))
        return false;
    currentPath_ = path;
    return true;
}

bool CRegistryStore::FetchValue(const std::string& name, Value& out)
{
    sqlite3_stmt* statement = Prepared(
        selectValue_, "SELECT type, data FROM reg_values WHERE root = ?1 AND path = ?2 AND name = ?3");
    if (!statement)
        return false;
    SqliteStatementUse use(statement);
    sqlite3_bind_int64(statement, 1, root_);
    BindText(statement, 2, currentPath_);
    BindText(statement, 3, name);
    if (sqlite3_step(statement) != SQLITE_ROW)
        return false;
    out.type = sqlite3_column_int(statement, 0);
    const void* data = sqlite3_column_blob(statement, 1);
    const int sizeBytes = sqlite3_column_bytes(statement, 1);
    out.data.assign(static_cast<const char*>(data ? data : ""), static_cast<size_t>(sizeBytes));
    return true;
}

bool CRegistryStore::StoreValue(const std::string& name, int type, const void* data, size_t sizeBytes)
{
    // The root itself always exists; any other key must, as a registry key open for
    // writing would.
    sqlite3_stmt* statement = Prepared(upsertValue_, R"sql(
        INSERT OR REPLACE INTO reg_values (root, path, name, type, data)
        SELECT ?1, ?2, ?3, ?4, ?5
        WHERE ?2 = '' OR EXISTS (SELECT 1 FROM reg_keys WHERE root = ?1 AND path = ?2))sql");
    if (!statement)
        return false;
    SqliteStatementUse use(statement);
    sqlite3_bind_int64(statement, 1, root_);
    BindText(statement, 2, currentPath_);
    BindText(statement, 3, name);
    sqlite3_bind_int(statement, 4, type);
    sqlite3_bind_blob(statement, 5, data, static_cast<int>(sizeBytes), SQLITE_TRANSIENT);
    return sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(Db()) > 0;
}

int CRegistryStore::QueryValueType(const std::string& name)
{
    Value value;
    return FetchValue(name, value) ? value.type : 0;
}

int32_t CRegistryStore::ReadDWORD(const std::string& name, int32_t defaultValue)
{
    Value value;
    if (!FetchValue(name, value) || value.data.size() != 4)
        return defaultValue;
    const auto* b = reinterpret_cast<const uint8_t*>(value.data.data());
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

std::string CRegistryStore::ReadString(const std::string& name, const std::string& defaultValue)
{
    Value value;
    if (!FetchValue(name, value) || (value.type != kTypeString && value.type != kTypeExpandString)
        || value.data.size() > kStringBufferBytes)
        return defaultValue;
    return value.data.substr(0, value.data.find('\0'));
}

bool CRegistryStore::ReadFont(const std::string& name, LogFont& font)
{
    Value value;
    if (!FetchValue(name, value) || value.data.size() != LogFont::kStoredSize)
        return false;
    font = LogFont::FromBytes(reinterpret_cast<const uint8_t*>(value.data.data()));
    return true;
}

bool CRegistryStore::WriteDWORD(const std::string& name, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return StoreValue(name, kTypeBinary, bytes, sizeof bytes);
}

bool CRegistryStore::WriteString(const std::string& name, const std::string& text)
{
    // The text ends at its first NUL, as a C string would.
    const size_t length = std::strlen(text.c_str());
    if (length > kMaxStringChars)
        return false;
    return StoreValue(name, kTypeString, text.c_str(), length + 1);
}

bool CRegistryStore::WriteFont(const std::string& name, const LogFont& font)
{
    const auto bytes = font.ToBytes();
    return StoreValue(name, kTypeBinary, bytes.data(), bytes.size());
}

CRegistryStore::Transaction::Transaction(CRegistryStore& store, Mode mode) : store_(store)
{
    if (!store_.Db())
        return;
    if (mode == Mode::Write) {
        // A store opened read-only would begin the transaction and drop every write.
        active_ = store_.status_ == Status::Writable && store_.Execute("BEGIN IMMEDIATE");
        return;
    }
    // A deferred transaction takes its read lock at its first read: read once now, so
    // that a file held locked by another program fails here, once, and not at every
    // value read afterwards.
    active_ = store_.Execute("BEGIN DEFERRED");
    if (active_ && !store_.Execute("SELECT 1 FROM sqlite_master LIMIT 1")) {
        store_.Execute("ROLLBACK");
        active_ = false;
    }
}

CRegistryStore::Transaction::~Transaction()
{
    if (active_)
        store_.Execute("ROLLBACK");
}

bool CRegistryStore::Transaction::Commit()
{
    if (!active_)
        return false;
    active_ = false;
    if (store_.Execute("COMMIT"))
        return true;
    store_.Execute("ROLLBACK");
    return false;
}
