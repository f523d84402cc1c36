#include "db/ZelDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "core/QmLogger.h"
#include "db/FileUrl.h"

namespace {

// Names and values are passed as bound parameters, so any text is stored as given.
constexpr const char* kSelectValue = "SELECT [value] FROM [info] WHERE [name]=?;";
constexpr const char* kInsertValue = "INSERT INTO [info] ([name],[value]) VALUES (?,?);";
constexpr const char* kUpdateValue = "UPDATE [info] SET [name]=?,[value]=? WHERE [name]=?;";

ODBCClient::StatementPtr Allocate(const ODBCClient::ConnectionPtr& connection,
                                  const char* failure) {
    try {
        if (connection)
            return ODBCClient::AllocStatement(connection);
    } catch (const std::exception&) {
    }
    throw std::runtime_error(failure);
}

}  // namespace

ZelDatabase::ZelDatabase() = default;

ZelDatabase::~ZelDatabase() {
    Disconnect();
}

std::string ZelDatabase::MakeConnectionString(const std::string& url) {
    // The write-ahead log lets readers go on beside a writer's transaction (a first scan holds
    // one for minutes) instead of waiting for it.
    return "driver={SQLite3 ODBC Driver};database=" + url +
           ";Server=;syncpragma=NORMAL;timeout=10000;fksupport=1;JournalMode=WAL;";
}

bool ZelDatabase::OpenFile(const std::string& path) {
    const std::string file = path.empty() ? GetDefaultPath() : path;
    // A new database (and so its journal files, which take its permissions) is readable by its
    // owner alone: it holds caller ids and comments, those of encrypted calls too.
    const int made = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0)
        ::close(made);
    const std::string url = PathToFileUrl(file);
    MainLog()->Log("Database: Connecting to ODBC database file: %s.\n", url.c_str());
    std::string completed;
    m_connection = ODBCClient::DriverConnect(MakeConnectionString(url), completed);
    if (!m_connection) {
        MainLog()->Log("Database: *** ERROR *** Can't open ODBC database file: %s.\n", url.c_str());
        return false;
    }
    m_path = url;
    if (OpenTables())
        return true;
    Disconnect();
    return false;
}

bool ZelDatabase::OpenLocation(const DatabaseLocation& location) {
    if (!location.IsServer())
        return OpenFile(location.file);
    const std::string shown = location.Describe();
    MainLog()->Log("Database: Connecting to %s.\n", shown.c_str());
    std::string completed;
    const std::string connectionString = location.ServerConnectionString();
    if (!connectionString.empty())
        m_connection = ODBCClient::DriverConnect(connectionString, completed);
    if (!m_connection) {
        MainLog()->Log("Database: *** ERROR *** Can't open %s.\n", shown.c_str());
        return false;
    }
    m_connection->SetDialect(location.Dialect());
    m_path = shown;
    if (OpenTables())
        return true;
    Disconnect();
    return false;
}

void ZelDatabase::Disconnect() {
    CloseTables();
    if (m_connection)
        m_connection->Disconnect();
    m_connection.reset();
    m_path.clear();
}

bool ZelDatabase::GetValue(const std::string& name, std::string& value) {
    value.clear();
    auto statement = Allocate(m_connection, "GetValue(): could not allocate SQL statement");
    SQLLEN indicator = 0;
    if (!ODBCClient::Succeeded(ODBCClient::Prepare(*statement, kSelectValue)) ||
        !ODBCClient::Succeeded(ODBCClient::BindTextParameter(*statement, 1, name, indicator)) ||
        !ODBCClient::Succeeded(ODBCClient::Execute(*statement))) {
        return false;
    }
    // The first row: a forward-only cursor (a server's) fetches it as the next.
    const SQLRETURN rc = SQLFetch(statement->Handle());
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
        ODBCClient::LogDiagnostics(SQL_HANDLE_STMT, statement->Handle());
    }
    if (!ODBCClient::Succeeded(rc))
        return false;
    return ODBCClient::GetText(*statement, 1024, value);
}

bool ZelDatabase::InsertValue(const std::string& name, const std::string& value) {
    auto statement = Allocate(m_connection, "InsertValue(): could not allocate SQL statement");
    SQLLEN indicators[2] = {};
    if (!ODBCClient::Succeeded(ODBCClient::Prepare(*statement, kInsertValue)) ||
        !ODBCClient::Succeeded(ODBCClient::BindTextParameter(*statement, 1, name, indicators[0])) ||
        !ODBCClient::Succeeded(
            ODBCClient::BindTextParameter(*statement, 2, value, indicators[1])) ||
        !ODBCClient::Succeeded(ODBCClient::Execute(*statement))) {
        throw std::runtime_error("InsertValue(): error running INSERT");
    }
    return true;
}

bool ZelDatabase::UpdateValue(const std::string& name, const std::string& value) {
    auto statement = Allocate(m_connection, "UpdateValue(): could not allocate SQL statement");
    SQLLEN indicators[3] = {};
    if (!ODBCClient::Succeeded(ODBCClient::Prepare(*statement, kUpdateValue)) ||
        !ODBCClient::Succeeded(ODBCClient::BindTextParameter(*statement, 1, name, indicators[0])) ||
        !ODBCClient::Succeeded(
            ODBCClient::BindTextParameter(*statement, 2, value, indicators[1])) ||
        !ODBCClient::Succeeded(ODBCClient::BindTextParameter(*statement, 3, name, indicators[2])) ||
        !ODBCClient::Succeeded(ODBCClient::Execute(*statement))) {
        throw std::runtime_error("InsertValue(): error running UPDATE");
    }
    return true;
}

bool ZelDatabase::SetValue(const std::string& name, const std::string& value) {
    // An unchanged value is not written again: opening a database to read it must not make its
    // connection a writer, which would wait for (or break into) the indexer's transaction.
    std::string existing;
    if (GetValue(name, existing))
        return existing == value || UpdateValue(name, value);
    return InsertValue(name, value);
}
