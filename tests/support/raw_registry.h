/*
 * Opens its own SQLite connection to the store file and works on the rows directly, so what a test
 * plants or finds does not pass through the store's own methods. PutValue and GetValue address a
 * row by path and name under the local machine root.
 */
#pragma once
// Direct access to a settings store file, as an outside tool would have it: raw values,
// key rows and plain SQL, for tests of the store and of what is saved in it.

#include "common/registry_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class RawRegistry {
public:
    explicit RawRegistry(const std::string& path)
    {
        sqlite3* raw = nullptr;
        sqlite3_open(path.c_str(), &raw);
        db_.reset(raw);
        // Waits up to 5000 ms for a lock held by another connection instead of failing with
        // SQLITE_BUSY at once.
        sqlite3_busy_timeout(raw, 5000);
    }
    // A failed assertion leaves only this function; the calling test runs on unless it checks for
    // a fatal failure.
    void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    void PutValue(const std::string& path, const std::string& name, int type, const std::string& bytes)
    {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db_.get(), "INSERT OR REPLACE INTO reg_values VALUES (?1, ?2, ?3, ?4, ?5)", -1, &raw, nullptr);
        SqliteStatement statement(raw);
        sqlite3_bind_int64(raw, 1, CRegistryStore::kLocalMachine);
        sqlite3_bind_text(raw, 2, path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(raw, 4, type);
        // The explicit size keeps embedded zero bytes.
        sqlite3_bind_blob(raw, 5, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(raw), SQLITE_DONE);
    }
    // The stored type and bytes of a value, if present.
    std::optional<std::pair<int, std::string>> GetValue(const std::string& path, const std::string& name)
    {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db_.get(), "SELECT type, data FROM reg_values WHERE root = ?1 AND path = ?2 AND name = ?3",
                           -1, &raw, nullptr);
        SqliteStatement statement(raw);
        sqlite3_bind_int64(raw, 1, CRegistryStore::kLocalMachine);
        sqlite3_bind_text(raw, 2, path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(raw) != SQLITE_ROW)
            return std::nullopt;
        // SQLite gives a null pointer for a zero-length blob, so an empty value returns as an
        // empty string, while a missing row gives nullopt.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(raw, 1));
        return std::make_pair(sqlite3_column_int(raw, 0), std::string(data ? data : "", sqlite3_column_bytes(raw, 1)));
    }
    std::vector<std::string> KeyPaths()
    {
        std::vector<std::string> paths;
        sqlite3_stmt* raw = nullptr;
        // Unlike GetValue, this does not filter by root.
        sqlite3_prepare_v2(db_.get(), "SELECT path FROM reg_keys ORDER BY path", -1, &raw, nullptr);
        SqliteStatement statement(raw);
        while (sqlite3_step(raw) == SQLITE_ROW)
            paths.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
        return paths;
    }

private:
    SqliteDb db_;
};

