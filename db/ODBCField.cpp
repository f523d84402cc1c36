/*
 * Holds the parts of the column buffers that do not depend on the value type: the memory of text
 * columns, the row position, the NULL indicators and the timestamp text. The indicator array also
 * defines the row count, so the range checks and resets here all go by its size.
 */
#include "db/ODBCField.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

ZeroedBuffer::ZeroedBuffer(size_t size)
    : m_data(static_cast<char*>(std::calloc(size, 1))), m_size(size) {
    // calloc may return null for a size of 0, which is not a failure.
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
    // SQL_NTS is negative too but marks text that is present, so it must not count as NULL.
    return indicator < 0 && indicator != SQL_NTS;
}

void ODBCFieldBase::ResetIndicators() {
    for (SQLLEN& indicator : m_indicators)
        indicator = SQL_NULL_DATA;
}

void ODBCFieldBase::ResetIndicators(size_t rows) {
    // Clamped, so a count above the buffer's rows cannot write past the indicators.
    const size_t count = std::min(rows, m_indicators.size());
    std::fill_n(m_indicators.begin(), count, SQL_NULL_DATA);
}

void ODBCFieldBase::ResizeIndicators(size_t rows) {
    m_indicators.resize(rows, SQL_NULL_DATA);
    m_current = 0;
}

namespace {

// Fills from the right and pads with zeros: 7 with width 2 gives "07". Returns the position after
// the digits, where the caller writes the separator.
char* Digits(char* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

}  // namespace

size_t FormatParameterTimestamp(const SQL_TIMESTAMP_STRUCT& value, char* out) {
    if (value.year < 0 || value.year > 9999 || value.month > 99 || value.day > 99 ||
        value.hour > 99 || value.minute > 99 || value.second > 99) {
        // Values no calendar has: as the driver prints them.
        const int n = std::snprintf(out, kParameterTimestampBytes,
                                    "%04d-%02d-%02d %02d:%02d:%02d.000", value.year, value.month,
                                    value.day, value.hour, value.minute, value.second);
        // snprintf returns the untruncated length, so it is limited to what fits before the
        // terminator.
        return n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), kParameterTimestampBytes - 1);
    }
    char* p = Digits(out, static_cast<unsigned>(value.year), 4);
    *p++ = '-';
    p = Digits(p, value.month, 2);
    *p++ = '-';
    p = Digits(p, value.day, 2);
    *p++ = ' ';
    p = Digits(p, value.hour, 2);
    *p++ = ':';
    p = Digits(p, value.minute, 2);
    *p++ = ':';
    p = Digits(p, value.second, 2);
    // Copies the terminator as well; the returned length leaves it out: 19 + 4 = 23.
    std::memcpy(p, ".000", 5);
    return static_cast<size_t>(p + 4 - out);
}

std::string FormatTimestamp(const SQL_TIMESTAMP_STRUCT& value) {
    char text[40];
    std::snprintf(text, sizeof(text), "%04d-%02u-%02u %02u:%02u:%02u", value.year, value.month,
                  value.day, value.hour, value.minute, value.second);
    return text;
}
