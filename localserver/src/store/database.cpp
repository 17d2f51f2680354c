/*
 * Wraps one SQLite connection: SQL text and bound values go in, JSON values or plain integers come
 * out. The query methods share prepare() for compiling and binding, and a guard finalises the
 * statement however they return. One recursive mutex covers the connection, so a method, or a step
 * inside transaction(), can call others while the lock is held. open() has to succeed first: it
 * configures the connection, then brings the schema up to the newest known step, and closes again
 * if part of that fails.
 */
#include "database.h"

#include <sqlite3.h>

#include "schoolschema.h"

namespace orvane {
namespace localserver {

namespace {

// A writer waits this long for another connection's lock before giving up.
constexpr int kBusyTimeoutMs = 5000;

// Declared after the lock in each user, so the statement is finalised before the mutex is
// released. Finalising null does nothing, which covers a failed prepare().
struct StatementGuard {
    sqlite3_stmt* statement = nullptr;
    ~StatementGuard() { sqlite3_finalize(statement); }
};

Json::Value columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return Json::Value(Json::Int64(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return Json::Value(sqlite3_column_double(statement, column));
        case SQLITE_NULL:
            return Json::Value();
        // Text and blobs both end here. The text is fetched before its length because the fetch
        // may convert the value, and the explicit length keeps embedded NUL bytes.
        default: {
            const unsigned char* text = sqlite3_column_text(statement, column);
            const int length = sqlite3_column_bytes(statement, column);
            return Json::Value(text ? std::string(reinterpret_cast<const char*>(text), length) : std::string());
        }
    }
}

}  // namespace

Database::~Database() { close(); }

bool Database::open(const std::string& path, std::string& error) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Reopening drops the previous connection first, so its handle is not lost.
    close();
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It carries the message, so
        // it is read before close() releases it.
        error = "database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "cannot open");
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    Json::Value mode = row("PRAGMA journal_mode=WAL");
    if (!mode.isObject() || mode["journal_mode"].asString() != "wal") {
        error = "database " + path + ": cannot switch to WAL mode";
        close();
        return false;
    }
    std::string stepError;
    // Foreign keys are a per-connection setting that SQLite ignores inside a transaction, so this
    // runs at each open and before the schema steps begin theirs.
    if (!run("PRAGMA foreign_keys=ON", {}, &stepError) || !migrate(stepError)) {
        error = "database " + path + ": " + stepError;
        close();
        return false;
    }
    return true;
}

void Database::close() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Database::isOpen() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return db_ != nullptr;
}

int Database::schemaVersion() { return static_cast<int>(number("PRAGMA user_version")); }

bool Database::migrate(std::string& error) {
    const auto& steps = schoolSchemaSteps();
    const int current = schemaVersion();
    // user_version holds the number of steps already applied; a larger number than the list has
    // comes from a newer program, and the file is left as it is.
    if (current > static_cast<int>(steps.size())) {
        error = "schema version " + std::to_string(current) + " is newer than this program knows (" +
                std::to_string(steps.size()) + ")";
        return false;
    }
    // At version 2 with four steps, steps[2] and steps[3] run and set versions 3 and 4. New steps
    // must therefore go at the end: one inserted earlier would be skipped by existing databases.
    for (size_t step = static_cast<size_t>(current); step < steps.size(); ++step) {
        char* message = nullptr;
        // PRAGMA takes no bound value; the version is our own number.
        const std::string sql =
            "BEGIN;" + steps[step] + ";PRAGMA user_version=" + std::to_string(step + 1) + ";COMMIT;";
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            error = "schema step " + std::to_string(step + 1) + ": " + (message ? message : "failed");
            sqlite3_free(message);
            // sqlite3_exec stops at the failing statement with the transaction still open. Steps
            // committed before this one stay applied.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    return true;
}

// Runs with mutex_ held by the caller, who must finalise the returned statement. Null means
// failure, with the reason in `error` if one was passed.
sqlite3_stmt* Database::prepare(const std::string& sql, const SqlValues& values, std::string* error) {
    if (!db_) {
        if (error) *error = "database is closed";
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in `sql` is compiled; text with several, such as a schema step,
    // needs sqlite3_exec.
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db_);
        sqlite3_finalize(statement);
        return nullptr;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers its parameters from 1, the vector from 0.
        const int index = static_cast<int>(i) + 1;
        const SqlValue& value = values[i];
        switch (value.kind()) {
            case SqlValue::Kind::Null:
                sqlite3_bind_null(statement, index);
                break;
            case SqlValue::Kind::Integer:
                sqlite3_bind_int64(statement, index, value.integer());
                break;
            case SqlValue::Kind::Text:
                // SQLITE_TRANSIENT makes SQLite copy the text, so the values need not outlive this
                // call although stepping happens later.
                sqlite3_bind_text(statement, index, value.text().data(), static_cast<int>(value.text().size()),
                                  SQLITE_TRANSIENT);
                break;
        }
    }
    return statement;
}

bool Database::run(const std::string& sql, const SqlValues& values, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    StatementGuard guard{prepare(sql, values, error)};
    if (!guard.statement) return false;
    // Starts as SQLITE_ROW to enter the loop; rows the statement produces are stepped over and
    // dropped.
    int result = SQLITE_ROW;
    while (result == SQLITE_ROW) result = sqlite3_step(guard.statement);
    if (result != SQLITE_DONE) {
        if (error) *error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

// A statement that cannot be prepared gives an empty array, just like a query without matches.
Json::Value Database::rows(const std::string& sql, const SqlValues& values) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Json::Value result(Json::arrayValue);
    StatementGuard guard{prepare(sql, values, nullptr)};
    if (!guard.statement) return result;
    const int columns = sqlite3_column_count(guard.statement);
    while (sqlite3_step(guard.statement) == SQLITE_ROW) {
        Json::Value row(Json::objectValue);
        for (int column = 0; column < columns; ++column) {
            // Columns are keyed by name, so of two with the same name the later one wins; joins
            // need aliases to keep both.
            row[sqlite3_column_name(guard.statement, column)] = columnValue(guard.statement, column);
        }
        result.append(row);
    }
    return result;
}

// Reads the whole result before taking its first row, and gives a null value when there is none.
Json::Value Database::row(const std::string& sql, const SqlValues& values) {
    const Json::Value all = rows(sql, values);
    return all.empty() ? Json::Value() : all[0];
}

int64_t Database::number(const std::string& sql, const SqlValues& values, int64_t fallback) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    StatementGuard guard{prepare(sql, values, nullptr)};
    if (!guard.statement || sqlite3_step(guard.statement) != SQLITE_ROW) return fallback;
    // An aggregate such as SUM over no rows still returns one row, holding NULL; without this test
    // it would read as 0 instead of the fallback.
    if (sqlite3_column_type(guard.statement, 0) == SQLITE_NULL) return fallback;
    return sqlite3_column_int64(guard.statement, 0);
}

int64_t Database::insert(const std::string& sql, const SqlValues& values) {
    // Held across both calls, so an insert by another thread through this object cannot change the
    // row id in between.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!run(sql, values)) return -1;
    return sqlite3_last_insert_rowid(db_);
}

bool Database::transaction(const std::function<bool()>& steps) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // IMMEDIATE takes the write lock at the start, so waiting for another connection happens
    // before `steps` runs. A nested call passes the recursive mutex, but SQLite refuses the second
    // BEGIN and the inner steps do not run.
    if (!run("BEGIN IMMEDIATE")) return false;
    if (!steps()) {
        run("ROLLBACK");
        return false;
    }
    return run("COMMIT");
}

}  // namespace localserver
}  // namespace orvane
