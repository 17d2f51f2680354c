#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {
namespace localserver {

// One value bound to a statement's "?" placeholder. Outside input only ever reaches SQL this way.
class SqlValue {
public:
    SqlValue() = default;  // NULL
    SqlValue(const std::string& text) : kind_(Kind::Text), text_(text) {}
    SqlValue(const char* text) : kind_(Kind::Text), text_(text) {}
    SqlValue(int64_t number) : kind_(Kind::Integer), integer_(number) {}
    SqlValue(int number) : kind_(Kind::Integer), integer_(number) {}

    enum class Kind { Null, Text, Integer };
    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    int64_t integer() const { return integer_; }

private:
    Kind kind_ = Kind::Null;
    std::string text_;
    int64_t integer_ = 0;
};

using SqlValues = std::vector<SqlValue>;

// The server's SQLite database: one file, WAL journal, schema brought up to date on open.
// Thread-safe: every call runs under one lock, so a call is one consistent step.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) and migrates the schema. False with a message on failure.
    bool open(const std::string& path, std::string& error);
    void close();
    bool isOpen() const;

    // Runs one statement. Returns false (and logs nothing) when it fails; `error` says why.
    bool run(const std::string& sql, const SqlValues& values = {}, std::string* error = nullptr);
    // Rows as JSON objects: column names are the members, integers stay numbers, text stays text,
    // NULL becomes null.
    Json::Value rows(const std::string& sql, const SqlValues& values = {});
    // The first row, or null when there is none.
    Json::Value row(const std::string& sql, const SqlValues& values = {});
    // The first column of the first row as an integer, `fallback` when there is no row.
    int64_t number(const std::string& sql, const SqlValues& values = {}, int64_t fallback = 0);
    // Runs an INSERT and returns the new row's id, -1 on failure.
    int64_t insert(const std::string& sql, const SqlValues& values);
    // Runs `steps` inside one transaction; rolled back when it returns false.
    bool transaction(const std::function<bool()>& steps);

    int schemaVersion();

private:
    bool migrate(std::string& error);
    sqlite3_stmt* prepare(const std::string& sql, const SqlValues& values, std::string* error);

    mutable std::recursive_mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace localserver
}  // namespace orvane
