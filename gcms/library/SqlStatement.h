#ifndef GCMS_LIBRARY_SQLSTATEMENT_H
#define GCMS_LIBRARY_SQLSTATEMENT_H

// Prepared statements of the library file with the messages of its failures.
// Internal to gcms/library.

#include "gcms/model/Exceptions.h"

#include <sqlite3.h>

#include <cstdint>
#include <iostream>
#include <string>

namespace gcms {
namespace sql {

inline std::string errorOf(sqlite3* db)
{
    const char* m = sqlite3_errmsg(db);
    return m ? std::string(m) : std::string("unknown error");
}

[[noreturn]] inline void throwQueryError(sqlite3* db)
{
    throw IOException(("Error executing query: " + errorOf(db)).c_str());
}

[[noreturn]] inline void throwWriteError(sqlite3* db, const std::string& statement)
{
    throw IOException(
        ("Error writing to library: " + errorOf(db) + "   Statement: " + statement).c_str());
}

class Statement {
public:
    enum Kind { Read, Write };

    // A read statement that does not prepare throws "Error executing query:"
    // (after a "Statement: " line on standard output when `echo` is set); a
    // write statement "Error writing to library:".
    Statement(sqlite3* db_, const std::string& text_, Kind kind_ = Read, bool echo = false)
        : db(db_), statement(nullptr), text(text_), kind(kind_)
    {
        if (sqlite3_prepare_v2(db, text.c_str(), int(text.size()) + 1, &statement, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(statement);
            statement = nullptr;
            fail(echo);
        }
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return statement; }

    void bind(int index, double value) { check(sqlite3_bind_double(statement, index, value)); }
    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(statement, index, value)); }
    void bind(int index, int value) { check(sqlite3_bind_int(statement, index, value)); }
    void bind(int index, const std::string& value)
    {
        check(sqlite3_bind_text(statement, index, value.data(), int(value.size()),
                                SQLITE_TRANSIENT));
    }

    // True for a row, false when done; anything else is an error, never an
    // early end of the data.
    bool step()
    {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(false);
    }
    // Steps a write to its end and makes the statement ready for new values.
    void run()
    {
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            const std::string message = errorOf(db);
            sqlite3_reset(statement);
            throw IOException(("Error writing to library: " + message + "   Statement: " + text)
                                  .c_str());
        }
        sqlite3_reset(statement);
    }
    void reset()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }

    std::int64_t int64At(int column) const { return sqlite3_column_int64(statement, column); }
    int intAt(int column) const { return sqlite3_column_int(statement, column); }
    double doubleAt(int column) const { return sqlite3_column_double(statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
    // A null column reads as the empty text.
    std::string textAt(int column) const
    {
        const unsigned char* t = sqlite3_column_text(statement, column);
        if (!t)
            return std::string();
        return std::string(reinterpret_cast<const char*>(t),
                           std::size_t(sqlite3_column_bytes(statement, column)));
    }

private:
    [[noreturn]] void fail(bool echo)
    {
        if (kind == Write)
            throwWriteError(db, text);
        if (echo)
            std::cout << "Statement: " << text << std::endl;
        throwQueryError(db);
    }
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(false);
    }

    sqlite3* db;
    sqlite3_stmt* statement;
    std::string text;
    Kind kind;
};

// Runs a statement without values (transaction control, pragmas, schema).
inline void execute(sqlite3* db, const std::string& text)
{
    char* message = nullptr;
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string m = message ? std::string(message) : errorOf(db);
        sqlite3_free(message);
        throw IOException(("Error writing to library: " + m + "   Statement: " + text).c_str());
    }
}

// The same where a failure needs no report.
inline void executeQuietly(sqlite3* db, const char* text)
{
    sqlite3_exec(db, text, nullptr, nullptr, nullptr);
}

} // namespace sql
} // namespace gcms

#endif
