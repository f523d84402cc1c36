/*
 * Supplies zero-filled buffers and tracks a null indicator per row together with the current row.
 * Fresh or reset indicators read as NULL until a length is stored.
 */
#include "db/ODBCField.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

ZeroedBuffer::ZeroedBuffer(size_t size)
    : m_data(static_cast<char*>(std::calloc(size, 1))), m_size(size) {
    // calloc may return null for size 0, which is not a failure.
    if (!m_data && size != 0)
        throw std::bad_alloc();
}

void ZeroedBuffer::Free::operator()(char* data) const {
    std::free(data);
}

void ODBCFieldBase::SetCurrentRow(size_t row) {
    if (row >= m_indicators.size())
        throw std::invalid_argument("ODBCField row out of range");
    m_current = static_cast<long>(row);
}

bool ODBCFieldBase::IsNull(size_t row) const {
    const SQLLEN indicator = m_indicators.at(row);
    // SQL_NTS is negative too, but marks zero-terminated text rather than NULL.
    return indicator < 0 && indicator != SQL_NTS;
}

void ODBCFieldBase::ResetIndicators() {
    for (SQLLEN& indicator : m_indicators)
        indicator = SQL_NULL_DATA;
}

void ODBCFieldBase::ResetIndicators(size_t rows) {
    const size_t count = std::min(rows, m_indicators.size());
    std::fill_n(m_indicators.begin(), count, SQL_NULL_DATA);
}

void ODBCFieldBase::ResizeIndicators(size_t rows) {
    // Only added rows start as NULL; kept rows retain their indicators.
    m_indicators.resize(rows, SQL_NULL_DATA);
    m_current = 0;
}

std::string FormatTimestamp(const SQL_TIMESTAMP_STRUCT& value) {
    char text[40];
    // Fractions of a second are dropped.
    std::snprintf(text, sizeof(text), "%04d-%02u-%02u %02u:%02u:%02u", value.year, value.month,
                  value.day, value.hour, value.minute, value.second);
    return text;
}
