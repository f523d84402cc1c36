/*
 * Converts a database location between its forms: parsed from server text, written as an ODBC
 * connection string, described for logs and compared with another. FromServerText stores values
 * unchecked, and ServerConnectionString is where they are checked before they reach the driver.
 * Describe leaves the password out, while the connection string carries it.
 */
#include "db/DatabaseLocation.h"

#include <algorithm>
#include <cctype>

namespace {

// An attribute value in braces, as ODBC connection strings allow for any text: a closing brace
// inside is doubled.
std::string Braced(const std::string& value) {
    // The password a}b becomes {a}}b}.
    std::string text = "{";
    for (const char c : value) {
        text += c;
        if (c == '}')
            text += '}';
    }
    return text + "}";
}

// The driver takes braces only around the password: any other value must not hold a character
// that would end it or begin another attribute.
bool PlainValue(const std::string& value) {
    return value.find_first_of(";{}=") == std::string::npos;
}

}  // namespace

std::string DatabaseLocation::ServerConnectionString() const {
    // An empty port passes both tests, and the Port attribute is then left out. An empty result
    // means refused, so callers must test for it before connecting.
    if (!PlainValue(host) || !PlainValue(port) || !PlainValue(database) || !PlainValue(user) ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return {};
    std::string text = "Driver={PostgreSQL Unicode};Servername=" + host;
    if (!port.empty())
        text += ";Port=" + port;
    text += ";Database=" + database + ";UID=" + user;
    if (!password.empty())
        text += ";PWD=" + Braced(password);
    // Server-side prepared statements, and booleans as booleans.
    // No driver log files: they would hold what the statements carry.
    return text + ";UseServerSidePrepare=1;BoolsAsChar=0;CommLog=0;Debug=0;";
}

std::string DatabaseLocation::Describe() const {
    if (!IsServer())
        return "SQLite database file " + (file.empty() ? std::string("(default)") : file);
    return std::string(Dialect().Name()) + " database " + database + " on " + host +
           (port.empty() ? "" : ":" + port) + " as " + user;
}

bool DatabaseLocation::SameDatabase(const DatabaseLocation& other) const {
    if (engine != other.engine)
        return false;
    if (!IsServer())
        return file == other.file;
    // User and password are not compared: two logins to one server database count as the same.
    return host == other.host && port == other.port && database == other.database;
}

DatabaseLocation DatabaseLocation::FromServerText(const std::string& text) {
    DatabaseLocation location;
    location.engine = SqlDialect::Engine::kPostgreSQL;
    for (size_t at = 0; at < text.size();) {
        // Without a further ';' find gives npos, which min turns into the text's size; at then
        // moves past the end and the loop stops.
        const size_t end = std::min(text.find(';', at), text.size());
        const std::string item = text.substr(at, end - at);
        const size_t equals = item.find('=');
        const std::string key = item.substr(0, equals);
        // Only the first '=' splits an item, so "password=a=b" gives "a=b". A known key without
        // '=' sets an empty value, and a repeated key keeps its last value.
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        if (key == "host")
            location.host = value;
        else if (key == "port")
            location.port = value;
        else if (key == "database")
            location.database = value;
        else if (key == "user")
            location.user = value;
        else if (key == "password")
            location.password = value;
        at = end + 1;
    }
    return location;
}

bool DatabaseLocation::ParseEngine(const std::string& text, SqlDialect::Engine& engine) {
    // engine is written only on a match, so the caller's value survives a false result.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "sqlite") {
        engine = SqlDialect::Engine::kSQLite;
        return true;
    }
    if (lower == "postgresql") {
        engine = SqlDialect::Engine::kPostgreSQL;
        return true;
    }
    return false;
}

const char* DatabaseLocation::EngineName(SqlDialect::Engine engine) {
    return engine == SqlDialect::Engine::kPostgreSQL ? "PostgreSQL" : "SQLite";
}
