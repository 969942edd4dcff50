#include "common/registry_store.h"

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

} // namespace

CRegistryStore::CRegistryStore(std::string filePath) : filePath_(std::move(filePath)) {}

CRegistryStore::~CRegistryStore() = default;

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
    // A folder that cannot be made shows up as a store that cannot be opened.
    std::error_code ignored;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ignored);
    return path.string();
}

bool CRegistryStore::IsOpen()
{
    return Db() != nullptr;
}

sqlite3* CRegistryStore::Db()
{
    if (!openTried_) {
        openTried_ = true;
        if (!Open())
            db_.reset();
    }
    return db_.get();
}

bool CRegistryStore::Open()
{
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(filePath_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        raw = nullptr;
        rc = sqlite3_open_v2(filePath_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK)
            return false;
    }
    sqlite3_busy_timeout(db_.get(), static_cast<int>(kBusyTimeout.count()));
    // A file that is not a database fails here, at its first read, before anything is
    // written to it. A read-only file keeps its journal mode and may lack the tables;
    // its reads then fail like missing values.
    if (!Execute("PRAGMA journal_mode=WAL"))
        return false;
    if (!Execute(kSchema))
        return sqlite3_db_readonly(db_.get(), "main") == 1;
    return true;
}

bool CRegistryStore::Execute(const char* sql)
{
    return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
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
    if (store_.Db())
        active_ = store_.Execute(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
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
