#include "db/SqlDialect.h"

#include <cctype>
#include <initializer_list>
#include <vector>

namespace {

bool IsWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

bool Is(std::string_view word, std::string_view keyword) {
    if (word.size() != keyword.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(word[i])) != keyword[i])
            return false;
    return true;
}

size_t SkipSpace(std::string_view sql, size_t at) {
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
        ++at;
    return at;
}

// The text between quote characters, each one inside doubled.
std::string Quoted(std::string_view text, char quote) {
    std::string quoted(1, quote);
    for (const char c : text) {
        quoted += c;
        if (c == quote)
            quoted += quote;
    }
    return quoted + quote;
}

std::string DoubleQuoted(std::string_view name) {
    return Quoted(name, '"');
}

// The end of a quoted run starting at `at` (a quote character doubled inside stays inside).
size_t QuotedEnd(std::string_view sql, size_t at, char quote) {
    size_t i = at + 1;
    while (i < sql.size()) {
        if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

// One table name at `at`: bracketed, double-quoted or a bare word; its end, or npos.
size_t NameEnd(std::string_view sql, size_t at) {
    if (at >= sql.size())
        return std::string_view::npos;
    if (sql[at] == '[') {
        const size_t close = sql.find(']', at);
        return close == std::string_view::npos ? close : close + 1;
    }
    if (sql[at] == '"')
        return QuotedEnd(sql, at, '"');
    if (!IsWordStart(sql[at]))
        return std::string_view::npos;
    size_t end = at;
    while (end < sql.size() && IsWordChar(sql[end]))
        ++end;
    return end;
}

// SQLite takes names without regard to case, quoted or not; PostgreSQL folds only unquoted ones.
// Bracketed names are folded as PostgreSQL folds unquoted names, so that a name written in
// brackets in one statement and bare or in another case in the next is one name there too.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

class PostgreSqlWriter {
public:
    explicit PostgreSqlWriter(std::string_view sql) : m_sql(sql) { m_out.reserve(sql.size() + 32); }

    std::string Write() {
        m_levels.push_back({});
        while (m_at < m_sql.size()) {
            const char c = m_sql[m_at];
            if (c == '\'' || c == '"') {
                const size_t end = QuotedEnd(m_sql, m_at, c);
                m_out.append(m_sql.substr(m_at, end - m_at));
                m_at = end;
            } else if (c == '$' && m_sql.substr(m_at, 2) == "$$") {
                // A function body goes as it is.
                const size_t close = m_sql.find("$$", m_at + 2);
                const size_t end = close == std::string_view::npos ? m_sql.size() : close + 2;
                m_out.append(m_sql.substr(m_at, end - m_at));
                m_at = end;
            } else if (c == '[') {
                const size_t close = m_sql.find(']', m_at);
                if (close == std::string_view::npos) {
                    m_out.append(m_sql.substr(m_at));
                    m_at = m_sql.size();
                } else {
                    m_out += DoubleQuoted(Folded(m_sql.substr(m_at + 1, close - m_at - 1)));
                    m_at = close + 1;
                }
            } else if (IsWordStart(c)) {
                Word();
            } else {
                Punctuation(c);
            }
        }
        EndOrderTerm();
        EndIgnoredConflicts();
        return m_out;
    }

private:
    // Where SQLite puts NULL: before every value going up, after every value going down.
    void EndOrderTerm() {
        Level& level = m_levels.back();
        if (level.orderBy && !level.nullsGiven) {
            // Right after the term, before the space that ends it.
            size_t end = m_out.size();
            while (end > 0 && std::isspace(static_cast<unsigned char>(m_out[end - 1])))
                --end;
            m_out.insert(end, level.descending ? " NULLS LAST" : " NULLS FIRST");
        }
        level.descending = false;
        level.nullsGiven = false;
    }

    void Punctuation(char c) {
        ++m_at;
        if (c == '(') {
            m_levels.push_back({});
        } else if (c == ')') {
            EndOrderTerm();
            if (m_levels.size() > 1)
                m_levels.pop_back();
        } else if (c == ';') {
            EndOrderTerm();
            EndIgnoredConflicts();
            m_levels.assign(1, {});
        } else if (c == ',' && m_levels.back().orderBy) {
            EndOrderTerm();
        } else if (c == ',' && m_levels.back().fromList) {
            m_out += " CROSS JOIN ";
            m_at = SkipSpace(m_sql, m_at);
            return;
        }
        m_out += c;
    }

    // "INSERT OR IGNORE" is spelt as a clause at the end of the statement.
    void EndIgnoredConflicts() {
        if (!m_ignoreConflicts)
            return;
        size_t end = m_out.size();
        while (end > 0 && std::isspace(static_cast<unsigned char>(m_out[end - 1])))
            --end;
        m_out.insert(end, " ON CONFLICT DO NOTHING");
        m_ignoreConflicts = false;
    }

    // The words that follow, if they are these (case ignored): then past them.
    bool SkipWords(std::initializer_list<std::string_view> words) {
        size_t at = m_at;
        for (const std::string_view expected : words) {
            at = SkipSpace(m_sql, at);
            size_t end = at;
            while (end < m_sql.size() && IsWordChar(m_sql[end]))
                ++end;
            if (!Is(m_sql.substr(at, end - at), expected))
                return false;
            at = end;
        }
        m_at = at;
        return true;
    }

    bool Followed(std::string_view text) const {
        return m_sql.substr(SkipSpace(m_sql, m_at), text.size()) == text;
    }

    void Word() {
        size_t end = m_at;
        while (end < m_sql.size() && IsWordChar(m_sql[end]))
            ++end;
        const std::string_view word = m_sql.substr(m_at, end - m_at);
        m_at = end;

        Level& level = m_levels.back();
        if (Is(word, "LIMIT") || Is(word, "OFFSET") || Is(word, "UNION")) {
            EndOrderTerm();
            level.orderBy = false;
        }
        if (Is(word, "FROM")) {
            level.fromList = true;
        } else if (Is(word, "WHERE") || Is(word, "ON") || Is(word, "GROUP") || Is(word, "ORDER") ||
                   Is(word, "LIMIT") || Is(word, "HAVING") || Is(word, "UNION") ||
                   Is(word, "SET") || Is(word, "VALUES")) {
            level.fromList = false;
        }
        if (Is(word, "BY") && m_lastWordOrder) {
            level.orderBy = true;
            level.descending = false;
            level.nullsGiven = false;
        } else if (level.orderBy && Is(word, "DESC")) {
            level.descending = true;
        } else if (level.orderBy && Is(word, "ASC")) {
            level.descending = false;
        } else if (level.orderBy && Is(word, "NULLS")) {
            level.nullsGiven = true;
        }
        m_lastWordOrder = Is(word, "ORDER");

        if (Is(word, "INSERT") && SkipWords({"OR", "IGNORE"})) {
            m_out.append(word);
            m_ignoreConflicts = true;
        } else if (Is(word, "ISNULL")) {
            m_out += "IS NULL";
        } else if (Is(word, "NOTNULL")) {
            m_out += "IS NOT NULL";
        } else if (Is(word, "JULIANDAY") && Followed("(")) {
            // Timestamps compare as they are.
        } else if (Is(word, "IFNULL") && Followed("(")) {
            m_out += "coalesce";
        } else if (Is(word, "LAST_INSERT_ROWID") && Followed("()")) {
            m_out += "lastval";
        } else if (Is(word, "COUNT") && Followed("()")) {
            m_at = m_sql.find(')', m_at) + 1;
            m_out.append(word);
            m_out += "(*)";
        } else if (Is(word, "LIKE")) {
            m_out += "ILIKE";
        } else if (Is(word, "INTEGER") || Is(word, "INT")) {
            m_out += "BIGINT";
            const size_t next = SkipSpace(m_sql, m_at);
            const size_t nextEnd = NameEnd(m_sql, next);
            if (nextEnd != std::string_view::npos &&
                Is(m_sql.substr(next, nextEnd - next), "ROWID"))
                m_at = nextEnd;
        } else if (Is(word, "IN")) {
            m_out.append(word);
            InTable();
        } else {
            m_out.append(word);
        }
    }

    // "IN [table]" is SQLite's short form of a sub-query over the table.
    void InTable() {
        const size_t next = SkipSpace(m_sql, m_at);
        const size_t end = NameEnd(m_sql, next);
        if (end == std::string_view::npos || Is(m_sql.substr(next, end - next), "SELECT"))
            return;
        const std::string_view name = m_sql.substr(next, end - next);
        m_out += " (SELECT * FROM ";
        if (name.front() == '[')
            m_out += DoubleQuoted(Folded(name.substr(1, name.size() - 2)));
        else
            m_out.append(name);
        m_out += ")";
        m_at = end;
    }

    std::string_view m_sql;
    size_t m_at = 0;
    std::string m_out;
    // What a comma means at one level of parentheses.
    struct Level {
        bool fromList = false;  // it separates the tables of a FROM list
        bool orderBy = false;   // it separates the terms of an ORDER BY
        bool descending = false;
        bool nullsGiven = false;
    };
    std::vector<Level> m_levels;
    bool m_lastWordOrder = false;
    bool m_ignoreConflicts = false;  // the statement began "INSERT OR IGNORE"
};

}  // namespace

const SqlDialect& SqlDialect::SQLite() {
    static const SqlDialect dialect(Engine::kSQLite);
    return dialect;
}

const SqlDialect& SqlDialect::PostgreSQL() {
    static const SqlDialect dialect(Engine::kPostgreSQL);
    return dialect;
}

const SqlDialect& SqlDialect::For(Engine engine) {
    return engine == Engine::kPostgreSQL ? PostgreSQL() : SQLite();
}

const char* SqlDialect::Name() const {
    return IsSQLite() ? "SQLite" : "PostgreSQL";
}

std::string SqlDialect::Statement(std::string_view sql) const {
    if (IsSQLite())
        return std::string(sql);
    return PostgreSqlWriter(sql).Write();
}

std::string SqlDialect::QuoteName(std::string_view name) const {
    if (!IsSQLite())
        return DoubleQuoted(name);
    std::string quoted = "[";
    quoted.append(name);
    return quoted + "]";
}

std::string SqlDialect::ColumnType(SQLSMALLINT sqlType, size_t columnSize) const {
    const bool sqlite = IsSQLite();
    switch (sqlType) {
        case SQL_CHAR:
            return sqlite ? "BYTE" : "SMALLINT";
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_BIGINT:
            // Ids and unsigned 32-bit values need all 64 bits.
            return sqlite ? "INTEGER" : "BIGINT";
        case SQL_FLOAT:
            return "REAL";
        case SQL_DOUBLE:
            return sqlite ? "FLOAT" : "DOUBLE PRECISION";
        case SQL_VARCHAR:
            // PostgreSQL would refuse a longer value where SQLite keeps it whole.
            return sqlite ? "VARCHAR(" + std::to_string(columnSize) + ")" : "TEXT";
        case SQL_TYPE_TIMESTAMP:
            return "TIMESTAMP";
        case SQL_BIT:
            return "BOOLEAN";
        default:
            return {};
    }
}

std::string SqlDialect::IdColumnType() const {
    return IsSQLite() ? "INTEGER" : "BIGSERIAL";
}

std::string SqlDialect::BareName(const std::string& name) {
    std::string text;
    for (const char c : name)
        if (c != '[' && c != ']' && c != '"')
            text += c;
    return text;
}

std::string SqlDialect::IdTriggerName(const std::string& table) {
    return "snx_id_" + BareName(table);
}

std::string SqlDialect::IdDefaultSql(const std::string& table, const std::string& column) const {
    if (IsSQLite())
        return {};
    // Inserts give the id column as NULL, which PostgreSQL takes literally: the trigger puts
    // the sequence's next number in its place.
    const std::string t = BareName(table);
    const std::string c = BareName(column);
    const std::string function = DoubleQuoted(IdTriggerName(table));
    const std::string sequence = DoubleQuoted(t + "_" + c + "_seq");
    return "CREATE OR REPLACE FUNCTION " + function +
           "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW." + DoubleQuoted(c) +
           " IS NULL THEN NEW." + DoubleQuoted(c) + " := nextval(" + Quoted(sequence, '\'') +
           "); END IF; RETURN NEW; END $$;CREATE OR REPLACE TRIGGER " + function +
           " BEFORE INSERT ON " + DoubleQuoted(t) + " FOR EACH ROW EXECUTE FUNCTION " + function +
           "();";
}

std::string SqlDialect::StartsWithTest(const std::string& column) const {
    return IsSQLite() ? column + " GLOB ?" : "starts_with(" + column + ", ?)";
}

std::string SqlDialect::StartsWithValue(const std::string& prefix) const {
    if (!IsSQLite())
        return prefix;
    // GLOB compares case and all; the prefix's own wildcard characters are made literal.
    std::string pattern;
    for (const char c : prefix) {
        if (c == '*' || c == '?' || c == '[') {
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern + "*";
}
