/*
 * Keeps a condition's text and its marker values in step, and binds the values to a statement by
 * position.
 */
#include "index/SQLCondition.h"

// The other's values go last because its markers do.
void SQLCondition::Append(const SQLCondition& other) {
    m_text += other.m_text;
    m_parameters.insert(m_parameters.end(), other.m_parameters.begin(), other.m_parameters.end());
}

bool SQLCondition::Bind(ODBCClient::Statement& statement, SQLUSMALLINT first) {
    // Sized once: the driver keeps pointers to the indicators until the statement runs.
    m_indicators.assign(m_parameters.size(), 0);
    for (size_t i = 0; i < m_parameters.size(); ++i) {
        // With `first` 3, two values become parameters 3 and 4.
        const auto number = static_cast<SQLUSMALLINT>(first + i);
        if (!ODBCClient::Succeeded(
                ODBCClient::BindTextParameter(statement, number, m_parameters[i], m_indicators[i])))
            return false;
    }
    return true;
}
