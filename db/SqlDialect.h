#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <string>
#include <string_view>

// What differs between the engines a database can live in. Statements are written once, in
// SQLite's form ([bracketed] names, its functions); each engine's dialect produces its own
// text from that. SQLite's dialect gives every text back unchanged, byte for byte.
class SqlDialect {
public:
    enum class Engine { kSQLite, kPostgreSQL };

    static const SqlDialect& SQLite();
    static const SqlDialect& PostgreSQL();
    static const SqlDialect& For(Engine engine);

    Engine GetEngine() const { return m_engine; }
    bool IsSQLite() const { return m_engine == Engine::kSQLite; }
    const char* Name() const;

    // The statement as this engine takes it. For PostgreSQL: names in double quotes, the
    // SQLite functions and postfix tests that have other spellings there, LIKE without regard
    // to case (as SQLite's), an IN over a table name as a sub-query, and the comma joins of a
    // FROM list as CROSS JOINs, so that the ON of a later JOIN still sees the tables before.
    std::string Statement(std::string_view sql) const;

    // A name as this engine quotes it, any quote inside doubled.
    std::string QuoteName(std::string_view name) const;

    // The column type of a declared field: its ODBC SQL type and column size.
    std::string ColumnType(SQLSMALLINT sqlType, size_t columnSize) const;
    // The column type of an integer primary key that the engine numbers itself.
    std::string IdColumnType() const;
    // What follows a table's creation so that a NULL id given on insert takes the next number,
    // as SQLite's row ids do; empty when the engine does that anyway.
    std::string IdDefaultSql(const std::string& table, const std::string& column) const;
    // The name of the function and trigger IdDefaultSql makes for the table.
    static std::string IdTriggerName(const std::string& table);
    // A name without its brackets or double quotes, as the catalogue knows it.
    static std::string BareName(const std::string& name);

    // A test that the column's text begins with the value of one "?" marker, compared exactly,
    // and that value made from a prefix: no character of the prefix acts as a wildcard.
    std::string StartsWithTest(const std::string& column) const;
    std::string StartsWithValue(const std::string& prefix) const;

private:
    explicit SqlDialect(Engine engine) : m_engine(engine) {}

    Engine m_engine;
};
