/*
 * Runs the queries of a report over ODBC and returns each answer as rows of text. A connection is
 * opened first and switched to query-only mode; after that each query has its text checked, is
 * prepared, gets its parameters bound by position, and is fetched row by row into a ResultSet.
 * Without a successful connection a query fails with a message. Failures come back as false with
 * an error text, and exceptions thrown while a statement is in use are turned into the same form.
 */
#include "report_module/ReportData.h"

#include <QFileInfo>
#include <QUrl>

namespace report {

// Ignores case, so a report may write "duration" for a column called "Duration". When two columns
// share a name, the first one wins.
int ResultSet::ColumnOf(const QString& field) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

// The driver's own words for the last failure on a handle.
QString DriverText(SQLSMALLINT type, SQLHANDLE handle) {
    QStringList texts;
    // ODBC numbers diagnostic records from 1 and a single failure can leave several. At most nine
    // are read, repeated texts are kept once, and the loop ends at the first record the driver
    // does not have.
    for (SQLSMALLINT record = 1; record < 10; ++record) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message,
                                            static_cast<SQLSMALLINT>(std::size(message)), &length);
        if (!ODBCClient::Succeeded(rc))
            break;
        const QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(message)).trimmed();
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    }
    return texts.isEmpty() ? QStringLiteral("unknown driver error")
                           : texts.join(QStringLiteral("; "));
}

// The local file a connection string names, when it names one by a file URL.
QString DatabaseFile(const QString& connectionString) {
    for (const QString& part : connectionString.split(u';')) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0 || part.left(equals).trimmed().compare(QLatin1String("database"),
                                                              Qt::CaseInsensitive) != 0)
            continue;
        const QString value = part.mid(equals + 1).trimmed();
        const QUrl url(value);
        return url.isLocalFile() ? url.toLocalFile() : value;
    }
    return {};
}

// Skips blanks and comments from i; returns the next position.
qsizetype SkipSpace(const QString& sql, qsizetype i) {
    // Loops because blanks and comments can follow each other in any mix. A comment that is never
    // closed runs to the end of the text, so the result is at most sql.size(), which callers use
    // to tell that nothing more follows.
    while (i < sql.size()) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = sql.indexOf(u'\n', i);
            i = end < 0 ? sql.size() : end + 1;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// Reads one column of the current row, in pieces if it is longer than the buffer. A NULL and an
// empty value both give empty text; only isNull tells them apart.
QString ReadText(ODBCClient::Statement& statement, SQLUSMALLINT column, bool& isNull) {
    QString text;
    isNull = false;
    SQLWCHAR buffer[2048];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(statement.Handle(), column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA || !ODBCClient::Succeeded(rc))
            break;
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            break;
        }
        // One unit of the buffer goes to the terminating zero, so a piece holds at most 2047. The
        // indicator counts the bytes left before this call, not those delivered, hence the cap.
        // Example: a value of 5000 units reports 10000 bytes and yields 2047, then reports 5906
        // bytes and yields 2047, then reports 1812 bytes and yields the last 906. With
        // SQL_NO_TOTAL the length is unknown and the piece is taken as full.
        const size_t capacity = std::size(buffer) - 1;
        size_t length = capacity;
        if (indicator != SQL_NO_TOTAL &&
            static_cast<size_t>(indicator) / sizeof(SQLWCHAR) < capacity)
            length = static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
        text += QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer),
                                   static_cast<qsizetype>(length));
        if (rc == SQL_SUCCESS)
            break;  // all of it; SQL_SUCCESS_WITH_INFO means more follows
    }
    return text;
}

}  // namespace

// A static check of the text alone, which needs no connection. It looks at the first word, then at
// the refused function names, then for a second statement. It does not judge whether the SQL is
// valid; that is left to the driver.
QString ReportData::CheckReadOnly(const QString& sql) {
    qsizetype i = SkipSpace(sql, 0);
    qsizetype wordEnd = i;
    while (wordEnd < sql.size() && sql[wordEnd].isLetter())
        ++wordEnd;
    // Leading comments are skipped and the word ends at the first non-letter, so "SELECT*" is read
    // as SELECT. A text that starts with a bracket has no first word and is refused, with its
    // first 20 characters shown in the message.
    const QString first = sql.mid(i, wordEnd - i).toUpper();
    if (i >= sql.size())
        return QStringLiteral("the query is empty");
    if (first != QLatin1String("SELECT") && first != QLatin1String("WITH"))
        return QStringLiteral("only a SELECT query may run in a report, not %1")
            .arg(first.isEmpty() ? sql.mid(i, 20) : first);
    // Functions that reach past the database: the driver's own file import and export (which
    // would let a report file write any file) and loading a shared library (which would run
    // any code). The names are refused wherever they stand, quoted or not.
    for (const char* name : {"load_extension", "blob_export", "blob_import", "fts3_tokenizer"}) {
        if (sql.contains(QLatin1String(name), Qt::CaseInsensitive))
            return QStringLiteral("a query may not call %1()").arg(QLatin1String(name));
    }
    // Walk the text, stepping over quoted names and literals; a second statement is refused.
    i = wordEnd;
    while (i < sql.size()) {
        const QChar c = sql[i];
        // A semicolon inside quotes ends no statement, so quoted parts are jumped over whole. A
        // doubled quote needs no special case: 'it''s' is walked as 'it' followed directly by 's'.
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            if (end < 0)
                return {};  // unterminated: the driver will refuse it
            i = end + 1;
        } else if (sql.mid(i, 2) == QLatin1String("--") || sql.mid(i, 2) == QLatin1String("/*")) {
            i = SkipSpace(sql, i);
        } else if (c == u';') {
            // A closing semicolon is fine when only blanks and comments follow: "SELECT 1; -- end"
            // passes, "SELECT 1; SELECT 2" is refused. "SELECT 1;;" is refused too, as the second
            // semicolon counts as more text.
            if (SkipSpace(sql, i + 1) < sql.size())
                return QStringLiteral("a query must be a single statement");
            ++i;
        } else {
            ++i;
        }
    }
    return {};
}

bool ReportData::Connect(const QString& connectionString, QString& error) {
    // Drops any earlier connection first, so that after a failed Connect no query can run against
    // the previous database.
    m_connection.reset();
    if (connectionString.trimmed().isEmpty()) {
        error = QStringLiteral("no report database was given");
        return false;
    }
    // Extensions named in the connection would be loaded as code at once.
    for (const QString& part : connectionString.split(u';')) {
        if (part.section(u'=', 0, 0)
                .trimmed()
                .compare(QLatin1String("LoadExt"), Qt::CaseInsensitive) == 0) {
            error = QStringLiteral("the connection may not load extensions");
            return false;
        }
    }
    // The driver would make a missing file: a report never creates a database.
    const QString file = DatabaseFile(connectionString);
    if (!file.isEmpty() && !QFileInfo(file).isFile()) {
        error = QStringLiteral("the report database '%1' does not exist").arg(file);
        return false;
    }
    ODBCClient client;
    std::string completed;
    m_connection = ODBCClient::DriverConnect(connectionString.toStdString(), completed);
    if (!m_connection) {
        error = QStringLiteral("cannot connect to the report database '%1'").arg(file);
        return false;
    }
    try {
        const auto statement = ODBCClient::AllocStatement(m_connection);
        if (!ODBCClient::Succeeded(ODBCClient::ExecDirect("PRAGMA query_only = ON;", *statement))) {
            error = QStringLiteral("the report database cannot be made read-only: %1")
                        .arg(DriverText(SQL_HANDLE_STMT, statement->Handle()));
            m_connection.reset();
            return false;
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        m_connection.reset();
        return false;
    }
    return true;
}

bool ReportData::Run(const Query& query, ResultSet& result, QString& error) {
    // Cleared before anything can fail, so no rows of an earlier query remain. If fetching fails
    // midway, the rows read so far stay in the result; callers must go by the return value.
    result = ResultSet{};
    const QString refused = CheckReadOnly(query.sql);
    if (!refused.isEmpty()) {
        error = QStringLiteral("Query '%1' is refused: %2").arg(query.name, refused);
        return false;
    }
    if (!m_connection) {
        error = QStringLiteral("Query '%1' has no report database").arg(query.name);
        return false;
    }
    try {
        const auto statement = ODBCClient::AllocStatement(m_connection);
        // Takes the driver's message from the statement handle, so it must be called right after
        // the failed call, before another ODBC call on that handle replaces the diagnostics.
        auto fail = [&] {
            error = QStringLiteral("Query '%1' failed: %2")
                        .arg(query.name, DriverText(SQL_HANDLE_STMT, statement->Handle()));
            return false;
        };
        if (!ODBCClient::Succeeded(ODBCClient::Prepare(*statement, query.sql.toStdString())))
            return fail();
        // Values are bound, never pasted into the text; they stay alive until the run is over.
        std::vector<std::string> values;
        for (const Parameter& parameter : query.parameters)
            values.push_back(parameter.value.toStdString());
        // Both vectors have their final size before the first bind. Growing them later would move
        // their elements while the driver may still hold the addresses.
        std::vector<SQLLEN> indicators(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // ODBC counts parameters from 1. Binding is by position alone: the first parameter of
            // the query fills the first marker in the SQL, whatever its name.
            if (!ODBCClient::Succeeded(ODBCClient::BindTextParameter(
                    *statement, static_cast<SQLUSMALLINT>(i + 1), values[i], indicators[i])))
                return fail();
        }
        const SQLRETURN rc = ODBCClient::Execute(*statement);
        // SQL_NO_DATA is not a failure here: the statement ran and touched no rows.
        if (rc != SQL_NO_DATA && !ODBCClient::Succeeded(rc))
            return fail();
        SQLSMALLINT count = 0;
        if (!ODBCClient::Succeeded(SQLNumResultCols(statement->Handle(), &count)))
            return fail();
        for (SQLUSMALLINT i = 1; i <= count; ++i) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeColW(statement->Handle(), i, name, static_cast<SQLSMALLINT>(std::size(name)),
                            &length, &type, &size, &digits, &nullable);
            result.columns << QString::fromUtf16(reinterpret_cast<const char16_t*>(name));
        }
        // A statement without result columns has no cursor, and fetching from it would be an
        // error. It counts as a success with an empty result.
        if (count == 0)
            return true;
        for (;;) {
            const SQLRETURN fetched = SQLFetch(statement->Handle());
            if (fetched == SQL_NO_DATA)
                break;
            if (!ODBCClient::Succeeded(fetched))
                return fail();
            QStringList row;
            // Filled in step with the row: nulls[r][c] belongs to rows[r][c]. ODBC columns count
            // from 1, the vector from 0, hence the i - 1.
            std::vector<bool> nulls(static_cast<size_t>(count));
            for (SQLUSMALLINT i = 1; i <= count; ++i) {
                bool isNull = false;
                row << ReadText(*statement, i, isNull);
                nulls[i - 1] = isNull;
            }
            result.rows.push_back(std::move(row));
            result.nulls.push_back(std::move(nulls));
        }
        return true;
    } catch (const std::exception& e) {
        error =
            QStringLiteral("Query '%1' failed: %2").arg(query.name, QString::fromUtf8(e.what()));
        return false;
    }
}

// Goes through Run like any report query. A failure, such as a missing table, is swallowed and
// gives an empty map. If a name occurs twice, the later row replaces the earlier one.
std::map<QString, QString> ReportData::Facts() {
    std::map<QString, QString> facts;
    ResultSet result;
    QString ignored;
    Query query{
        QStringLiteral("facts"), QStringLiteral("SELECT [name],[value] FROM [Comments];"), {}, 0};
    if (m_connection && Run(query, result, ignored)) {
        for (const QStringList& row : result.rows) {
            if (row.size() == 2)
                facts[row[0]] = row[1];
        }
    }
    return facts;
}

}  // namespace report
