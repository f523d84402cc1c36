/*
 * Wraps ODBC calls so that handles are freed in the right order and statements and failures reach
 * the log. A Statement shares ownership of its Connection, and a Connection of the Environment, so
 * a parent handle outlives its children. SQL text is put into the connection's dialect, logged,
 * widened to UTF-16 and passed to the driver; text coming back is narrowed to UTF-8. The
 * constructor must have created the environment before DriverConnect can succeed. Failures after
 * connecting come back as return codes or false, except that allocating a statement throws.
 */
#include "db/ODBCClient.h"

#include <sqlucode.h>

#include <cctype>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/LogEscape.h"
#include "core/QmLogger.h"
#include "db/Utf16.h"

// WidePtr and Narrow reinterpret pointers between these two types, so a driver manager built with
// a wider SQLWCHAR must stop the build here.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide entry points take UTF-16");

namespace {

// Guards g_environment, which the constructor fills and GetEnvironment copies.
std::mutex g_environmentLock;
std::shared_ptr<ODBCClient::Environment> g_environment;

// The handle value as it appears in the statement log lines: its low 32 bits.
unsigned HandleId(SQLHANDLE handle) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle));
}

std::u16string Wide(const std::string& text) {
    return Utf8ToUtf16(text);
}

// The pointer refers into text, which must stay alive and unchanged until the ODBC call returns.
SQLWCHAR* WidePtr(std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

std::string Narrow(const SQLWCHAR* text, size_t length) {
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// The capacity bounds the search, so a buffer that was filled without a terminator is not read
// past its end.
size_t WideLength(const SQLWCHAR* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n] != 0)
        ++n;
    return n;
}

// An UPDATE or DELETE that matches no row is answered with SQL_NO_DATA; it ran as asked, so
// callers must not take it for a failure (and roll back what came before).
SQLRETURN NoRowsIsSuccess(SQLRETURN rc) {
    return rc == SQL_NO_DATA ? SQL_SUCCESS : rc;
}

// The statement in the connection's dialect; empty for SQLite, whose text is the one written.
std::string InDialect(const ODBCClient::Statement& statement, const std::string& sql) {
    const auto& connection = statement.GetConnection();
    // The empty result tells ExecDirect and Prepare to use the written text itself. A statement
    // without a connection is treated the same way.
    if (!connection || connection->Dialect().IsSQLite())
        return {};
    return connection->Dialect().Statement(sql);
}

}  // namespace

// Walks the attributes from one ';' to the next and replaces the value of each PWD or PASSWORD
// key. For example, "UID=a;PWD={x;y}}z};Debug=0" becomes "UID=a;PWD=***;Debug=0": the doubled
// brace is stepped over as a pair and the single one after z ends the value.
std::string ODBCClient::HidePassword(const std::string& connectionString) {
    std::string text = connectionString;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find(';', at);
        const size_t itemEnd = end == std::string::npos ? text.size() : end;
        const size_t equals = text.find('=', at);
        // The '=' found may belong to a later attribute when this one has none, hence the
        // comparison with itemEnd.
        if (equals != std::string::npos && equals < itemEnd) {
            std::string key = text.substr(at, equals - at);
            for (char& c : key)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Spaces are dropped only from the copy used for the comparison; the returned text
            // keeps them.
            while (!key.empty() && key.front() == ' ')
                key.erase(0, 1);
            if (key == "PWD" || key == "PASSWORD") {
                // A braced value may hold semicolons of its own.
                size_t valueEnd = itemEnd;
                if (equals + 1 < text.size() && text[equals + 1] == '{') {
                    // A closing brace inside the value is doubled.
                    size_t close = equals + 2;
                    while (close < text.size() &&
                           (text[close] != '}' ||
                            (close + 1 < text.size() && text[close + 1] == '}'))) {
                        close += text[close] == '}' ? 2 : 1;
                    }
                    // A brace that is never closed hides everything up to the end of the text.
                    valueEnd = close >= text.size() ? text.size() : close + 1;
                }
                text.replace(equals + 1, valueEnd - equals - 1, "***");
                // The replacement has shifted the text, so end and itemEnd no longer fit. The
                // search starts again at the "***", which holds no ';' itself.
                const size_t next = text.find(';', equals + 1);
                at = next == std::string::npos ? text.size() : next + 1;
                continue;
            }
        }
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return text;
}

ODBCClient::Environment::Environment() {
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_handle))) {
        throw std::runtime_error("ODBC allocate environment failed");
    }
    // ODBC requires the version to be set before a connection handle is allocated from this
    // environment.
    if (!Succeeded(SQLSetEnvAttr(m_handle, SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        // The destructor does not run when a constructor throws, so the handle has to be freed
        // here.
        SQLFreeHandle(SQL_HANDLE_ENV, m_handle);
        m_handle = SQL_NULL_HENV;
        throw std::runtime_error("ODBC driver does not support needed version");
    }
}

ODBCClient::Environment::~Environment() {
    if (m_handle != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, m_handle);
}

ODBCClient::Connection::Connection(std::shared_ptr<Environment> environment)
    : m_environment(std::move(environment)) {
    // GetEnvironment gives null when ODBC could not be initialised; that case ends in the same
    // exception as a failed allocation.
    if (!m_environment ||
        !Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, m_environment->Handle(), &m_handle))) {
        m_handle = SQL_NULL_HDBC;
        throw std::runtime_error("ODBC allocate connection failed");
    }
}

ODBCClient::Connection::~Connection() {
    // ODBC refuses to free a connection handle that is still connected, so disconnecting comes
    // first. The environment reference is a member and is released only after this body.
    Disconnect();
    SQLFreeHandle(SQL_HANDLE_DBC, m_handle);
}

void ODBCClient::Connection::Disconnect() {
    // Covers a handle that never connected as well as a second call, such as the destructor's
    // after an explicit Disconnect.
    if (!m_connected)
        return;
    const SQLRETURN rc = SQLDisconnect(m_handle);
    if (rc != SQL_SUCCESS)
        LogDiagnostics(SQL_HANDLE_DBC, m_handle);
    m_connected = false;
}

ODBCClient::Statement::Statement(std::shared_ptr<Connection> connection)
    : m_connection(std::move(connection)) {
    if (!m_connection ||
        !Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_connection->Handle(), &m_handle))) {
        m_handle = SQL_NULL_HSTMT;
        throw std::runtime_error("ODBC allocate statement failed");
    }
}

ODBCClient::Statement::~Statement() {
    // The handle is freed before the m_connection member is released. If this was the last
    // reference, the connection therefore disconnects only after its statement is gone.
    const SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
    if (rc != SQL_SUCCESS)
        LogDiagnostics(SQL_HANDLE_STMT, m_handle);
}

ODBCClient::ODBCClient() {
    std::lock_guard lock(g_environmentLock);
    // One environment serves the whole process. A failed attempt leaves the pointer null, so the
    // next ODBCClient constructed tries again.
    if (g_environment)
        return;
    try {
        g_environment = std::make_shared<Environment>();
    } catch (const std::exception&) {
        MainLog()->Log("ODBC: *** ERROR *** Cannot initialize ODBC.\n");
    }
}

std::shared_ptr<ODBCClient::Environment> ODBCClient::GetEnvironment() {
    std::lock_guard lock(g_environmentLock);
    return g_environment;
}

ODBCClient::ConnectionPtr ODBCClient::DriverConnect(const std::string& connectionString,
                                                    std::string& completed) {
    completed.clear();
    try {
        // A null environment throws here and is turned into an empty result by the handler below.
        auto connection = std::make_shared<Connection>(GetEnvironment());
        std::u16string in = Wide(connectionString);
        // The size is passed in characters, not bytes. A completed string that does not fit is cut
        // and reported as SQL_SUCCESS_WITH_INFO, which still counts as connected.
        std::vector<SQLWCHAR> out(1024, 0);
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnectW(connection->Handle(), nullptr, WidePtr(in), SQL_NTS,
                                               out.data(), static_cast<SQLSMALLINT>(out.size()),
                                               &outLength, SQL_DRIVER_NOPROMPT);
        if (Succeeded(rc)) {
            // The length comes from the terminator because outLength reports the full length even
            // when the string was cut.
            completed = Narrow(out.data(), WideLength(out.data(), out.size()));
            MainLog()->Log("ODBC: Connected to driver '%s'\n",
                           HidePassword(connectionString).c_str());
            MainLog()->Log("ODBC: Response from driver: '%s'\n", HidePassword(completed).c_str());
            // Without this flag Disconnect would do nothing and the destructor would try to free a
            // connected handle.
            connection->SetConnected(true);
        } else {
            MainLog()->Log("ODBC: *** Error ** Could not connect to driver '%s'\n",
                           HidePassword(connectionString).c_str());
        }
        // Messages that accompany a success are logged too. This must happen before the return on
        // failure, which drops the last reference and frees the handle holding the records.
        if (rc != SQL_SUCCESS)
            LogDiagnostics(SQL_HANDLE_DBC, connection->Handle());
        if (!Succeeded(rc))
            return {};
        return connection;
    } catch (const std::exception& e) {
        MainLog()->Log("ODBC: *** ERROR *** Exception '%s' in DriverConnect(%s)\n", e.what(),
                       HidePassword(connectionString).c_str());
        completed.clear();
        return {};
    }
}

ODBCClient::StatementPtr ODBCClient::AllocStatement(const ConnectionPtr& connection) {
    return std::make_shared<Statement>(connection);
}

SQLRETURN ODBCClient::ExecDirect(const std::string& written, Statement& statement) {
    const std::string translated = InDialect(statement, written);
    const std::string& sql = translated.empty() ? written : translated;
    // Logged before it runs, and in the translated form, so the line shows what the driver was
    // given. The handle number links it to the lines of Prepare and LogBoundValues.
    MainLog()->Log("SQL - Execute (%08X: %s)\n", HandleId(statement.Handle()), sql.c_str());
    std::u16string text = Wide(sql);
    const SQLRETURN rc = SQLExecDirectW(statement.Handle(), WidePtr(text), SQL_NTS);
    // SQL_NO_DATA is no error and is turned into success below, so it is left out of the
    // diagnostics.
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
    return NoRowsIsSuccess(rc);
}

SQLRETURN ODBCClient::Prepare(Statement& statement, const std::string& written) {
    const std::string translated = InDialect(statement, written);
    const std::string& sql = translated.empty() ? written : translated;
    MainLog()->Log("SQL - Prepare (%08X: %s)\n", HandleId(statement.Handle()), sql.c_str());
    std::u16string text = Wide(sql);
    // The length counts UTF-16 units, not bytes.
    const SQLRETURN rc =
        SQLPrepareW(statement.Handle(), WidePtr(text), static_cast<SQLINTEGER>(text.size()));
    if (rc != SQL_SUCCESS)
        LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
    return rc;
}

SQLRETURN ODBCClient::Execute(Statement& statement) {
    // Needs an earlier Prepare on the same statement. The driver reads the bound parameter buffers
    // during this call, not when they were bound.
    const SQLRETURN rc = SQLExecute(statement.Handle());
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA)
        LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
    return NoRowsIsSuccess(rc);
}

void ODBCClient::LogBoundValues(Statement& statement, const std::vector<std::string>& values) {
    // Long values are cut: the line is for finding the row, not for keeping its data.
    constexpr size_t kShownBytes = 200;
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += ", ";
        const std::string& value = values[i];
        // Numbers start at 1 like ODBC parameter numbers: the values a and b give "1='a', 2='b'".
        // Cutting before escaping makes the limit count bytes of the value and keeps an escape
        // sequence from being split.
        text += std::to_string(i + 1) + "='" + LogEscape(value.substr(0, kShownBytes)) +
                (value.size() > kShownBytes ? "...'" : "'");
    }
    MainLog()->Log("SQL - Values (%08X: %s)\n", HandleId(statement.Handle()), text.c_str());
}

// Must follow the failed call directly, since the next ODBC call on the same handle discards its
// records.
void ODBCClient::LogDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[16] = {};
        SQLWCHAR message[256] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, message,
                                            static_cast<SQLSMALLINT>(std::size(message)), &length);
        // Record numbers start at 1, and SQL_NO_DATA after the last one ends the loop. A message
        // longer than the buffer returns SQL_SUCCESS_WITH_INFO and is logged cut to 255
        // characters.
        if (!Succeeded(rc))
            break;
        MainLog()->Log("ODBC: driver message [%s] (%ld) '%s'\n",
                       Narrow(state, WideLength(state, std::size(state))).c_str(),
                       static_cast<long>(native),
                       Narrow(message, WideLength(message, std::size(message))).c_str());
    }
}

bool ODBCClient::GetText(Statement& statement, size_t maxChars, std::string& text) {
    text.clear();
    // One unit more than maxChars leaves room for the terminator, and SQLGetData takes the size in
    // bytes. With maxChars 3 the buffer has 4 units, 8 bytes, and a column holding "abcde" gives
    // "abc" and true, with the truncation logged.
    std::vector<SQLWCHAR> buffer(maxChars + 1, 0);
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        SQLGetData(statement.Handle(), 1, SQL_C_WCHAR, buffer.data(),
                   static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
    if (rc != SQL_SUCCESS)
        LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
    // NULL gives false, whereas an empty string gives true with empty text; callers that must tell
    // them apart need the result. The statement has to be on a fetched row.
    if (!Succeeded(rc) || indicator == SQL_NULL_DATA)
        return false;
    text = Narrow(buffer.data(), WideLength(buffer.data(), maxChars));
    return true;
}

SQLRETURN ODBCClient::BindTextParameter(Statement& statement, SQLUSMALLINT number,
                                        const std::string& value, SQLLEN& indicator) {
    // A byte count, not a character count; with it the driver needs no terminator.
    indicator = static_cast<SQLLEN>(value.size());
    // ODBC keeps the pointers to the value and the indicator and copies nothing yet. The column
    // size is at least 1 because a driver may reject zero as an invalid precision; the indicator
    // still says 0, so an empty text stays empty. The const_cast serves the signature only, as an
    // input parameter is just read.
    const SQLRETURN rc =
        SQLBindParameter(statement.Handle(), number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                         value.empty() ? 1 : value.size(), 0, const_cast<char*>(value.data()),
                         static_cast<SQLLEN>(value.size()), &indicator);
    if (rc != SQL_SUCCESS)
        LogDiagnostics(SQL_HANDLE_STMT, statement.Handle());
    return rc;
}
