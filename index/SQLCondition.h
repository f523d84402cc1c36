#pragma once

#include <string>
#include <vector>

#include "db/ODBCClient.h"

// A WHERE condition together with the values of its "?" markers, in marker order. Values that
// come from users never appear in the text itself.
class SQLCondition {
public:
    SQLCondition() = default;
    SQLCondition(std::string text, std::vector<std::string> parameters = {})
        : m_text(std::move(text)), m_parameters(std::move(parameters)) {}

    const std::string& Text() const { return m_text; }
    const std::vector<std::string>& Parameters() const { return m_parameters; }
    bool IsEmpty() const { return m_text.empty(); }

    // Appends another condition's text and values.
    void Append(const SQLCondition& other);
    void Append(const std::string& text) { m_text += text; }

    // Binds the values as text parameters numbered from `first`. The condition must stay alive
    // and unchanged until the statement has run: the driver reads the values then.
    bool Bind(ODBCClient::Statement& statement, SQLUSMALLINT first = 1);

private:
    std::string m_text;
    std::vector<std::string> m_parameters;
    std::vector<SQLLEN> m_indicators;
};
