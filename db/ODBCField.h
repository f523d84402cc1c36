#pragma once

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "db/Utf16.h"

// A typed column buffer holding one block of rows for column-wise binding: a value array (one
// element per row, one after another) and an indicator array (-1 NULL, -3 null-terminated
// text, otherwise the value's byte length).
class ODBCFieldBase {
public:
    virtual ~ODBCFieldBase() = default;

    virtual SQLSMALLINT GetSQLType() const = 0;
    virtual SQLSMALLINT GetBufferType() const = 0;
    virtual SQLULEN GetColumnSize() const = 0;
    // Rows kept across a resize keep their values; new rows are NULL. The current row becomes 0.
    virtual void Resize(size_t rows) = 0;
    // The current row's value as text; empty when NULL.
    virtual std::string AsText() const = 0;
    virtual void* GetBuffer() = 0;
    virtual size_t GetBufferSize() const = 0;
    virtual size_t GetElementSize() const = 0;

    // How the values are sent as parameters: as they are read, unless the field keeps them in
    // another form for sending too (see the timestamp field).
    virtual SQLSMALLINT GetParameterBufferType() const { return GetBufferType(); }
    virtual SQLSMALLINT GetParameterSQLType() const { return GetSQLType(); }
    virtual void* GetParameterBuffer() { return GetBuffer(); }
    // 0: the buffer's own length rule.
    virtual SQLLEN GetParameterElementSize() const { return 0; }

    SQLLEN* GetIndicators() { return m_indicators.data(); }
    size_t GetRowCount() const { return m_indicators.size(); }
    long GetCurrentRow() const { return m_current; }
    void SetCurrentRow(size_t row);  // throws std::invalid_argument beyond the row count

    bool IsNull() const { return IsNull(Current()); }
    bool IsNull(size_t row) const;
    void SetNull() { SetNull(Current()); }
    void SetNull(size_t row) { m_indicators.at(row) = SQL_NULL_DATA; }
    // Every row NULL: a row nobody sets is inserted as NULL.
    void ResetIndicators();
    // NULL in the first `rows` rows only: the rows a block insert used.
    void ResetIndicators(size_t rows);

protected:
    size_t Current() const { return static_cast<size_t>(m_current); }
    void ResizeIndicators(size_t rows);

    std::vector<SQLLEN> m_indicators;
    long m_current = -1;
};

// Value type tags for the two kinds of text. Both are held as UTF-8 in the buffer; a wide
// field also converts from and to UTF-16.
struct ODBCWideText {};
struct ODBCNarrowText {};

// Fixed-size values. Booleans are stored as 32-bit 0/1.
template <typename T>
struct ODBCFixedTraits;

template <>
struct ODBCFixedTraits<uint64_t> {
    using Storage = uint64_t;
    static constexpr SQLSMALLINT kSQLType = SQL_BIGINT;
    static constexpr SQLSMALLINT kBufferType = SQL_C_UBIGINT;
};
template <>
struct ODBCFixedTraits<int32_t> {
    using Storage = int32_t;
    static constexpr SQLSMALLINT kSQLType = SQL_INTEGER;
    static constexpr SQLSMALLINT kBufferType = SQL_C_SLONG;
};
template <>
struct ODBCFixedTraits<uint32_t> {
    using Storage = uint32_t;
    static constexpr SQLSMALLINT kSQLType = SQL_INTEGER;
    static constexpr SQLSMALLINT kBufferType = SQL_C_ULONG;
};
template <>
struct ODBCFixedTraits<bool> {
    using Storage = uint32_t;
    static constexpr SQLSMALLINT kSQLType = SQL_INTEGER;
    static constexpr SQLSMALLINT kBufferType = SQL_C_ULONG;
};
template <>
struct ODBCFixedTraits<float> {
    using Storage = float;
    static constexpr SQLSMALLINT kSQLType = SQL_FLOAT;
    static constexpr SQLSMALLINT kBufferType = SQL_C_FLOAT;
};
template <>
struct ODBCFixedTraits<SQL_TIMESTAMP_STRUCT> {
    using Storage = SQL_TIMESTAMP_STRUCT;
    static constexpr SQLSMALLINT kSQLType = SQL_TYPE_TIMESTAMP;
    static constexpr SQLSMALLINT kBufferType = SQL_C_TYPE_TIMESTAMP;
};

std::string FormatTimestamp(const SQL_TIMESTAMP_STRUCT& value);

// The text the ODBC driver makes of a timestamp parameter bound with 19 characters (seconds,
// and a fraction it always writes as .000), written without a printf: the driver's own
// formatting, once per timestamp, was a twelfth of the indexer's writing. `out` holds at least
// kParameterTimestampBytes; returns the length.
inline constexpr size_t kParameterTimestampBytes = 48;
size_t FormatParameterTimestamp(const SQL_TIMESTAMP_STRUCT& value, char* out);

template <typename T, size_t N = 0>
class ODBCField : public ODBCFieldBase {
    using Traits = ODBCFixedTraits<T>;
    using Storage = typename Traits::Storage;

public:
    ODBCField() { Resize(1); }

    SQLSMALLINT GetSQLType() const override { return Traits::kSQLType; }
    SQLSMALLINT GetBufferType() const override { return Traits::kBufferType; }
    SQLULEN GetColumnSize() const override { return 1; }
    void Resize(size_t rows) override {
        if (rows < 1)
            rows = 1;
        m_values.resize(rows);
        if constexpr (std::is_same_v<T, SQL_TIMESTAMP_STRUCT>)
            m_texts.resize(rows * kParameterTimestampBytes);
        ResizeIndicators(rows);
    }
    std::string AsText() const override {
        if (IsNull())
            return {};
        const Storage& value = m_values[Current()];
        if constexpr (std::is_same_v<T, SQL_TIMESTAMP_STRUCT>) {
            return FormatTimestamp(value);
        } else {
            return std::to_string(value);
        }
    }
    void* GetBuffer() override { return m_values.data(); }
    size_t GetBufferSize() const override { return m_values.size() * sizeof(Storage); }
    size_t GetElementSize() const override { return sizeof(Storage); }

    void Set(const T& value) { Set(Current(), value); }
    void Set(size_t row, const T& value) {
        m_values.at(row) = static_cast<Storage>(value);
        if constexpr (std::is_same_v<T, SQL_TIMESTAMP_STRUCT>) {
            m_indicators[row] = static_cast<SQLLEN>(
                FormatParameterTimestamp(value, &m_texts[row * kParameterTimestampBytes]));
        } else {
            m_indicators[row] = sizeof(Storage);
        }
    }

    // Timestamps are sent as text: the driver would otherwise print each one.
    SQLSMALLINT GetParameterBufferType() const override {
        return IsTimestamp() ? SQL_C_CHAR : Traits::kBufferType;
    }
    SQLSMALLINT GetParameterSQLType() const override {
        return IsTimestamp() ? SQL_VARCHAR : Traits::kSQLType;
    }
    void* GetParameterBuffer() override {
        return IsTimestamp() ? static_cast<void*>(m_texts.data()) : GetBuffer();
    }
    SQLLEN GetParameterElementSize() const override {
        return IsTimestamp() ? static_cast<SQLLEN>(kParameterTimestampBytes) : 0;
    }
    bool Get(T& value) const { return Get(Current(), value); }
    bool Get(size_t row, T& value) const {
        if (IsNull(row))
            return false;
        value = static_cast<T>(m_values[row]);
        return true;
    }

private:
    static constexpr bool IsTimestamp() { return std::is_same_v<T, SQL_TIMESTAMP_STRUCT>; }

    std::vector<Storage> m_values;
    // The text of each timestamp row as it is sent (timestamp fields only).
    std::vector<char> m_texts;
};

// Zeroed memory as the system gives it out, a page when first touched: the rows of a wide text
// column that stay NULL (most of a score column, all of a block never filled) take none.
class ZeroedBuffer {
public:
    ZeroedBuffer() = default;
    explicit ZeroedBuffer(size_t size);  // throws std::bad_alloc
    char* data() { return m_data.get(); }
    const char* data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void swap(ZeroedBuffer& other) {
        m_data.swap(other.m_data);
        std::swap(m_size, other.m_size);
    }

private:
    struct Free {
        void operator()(char* data) const;
    };
    std::unique_ptr<char, Free> m_data;
    size_t m_size = 0;
};

// Text of at most N bytes of UTF-8 (N-1 plus the terminating zero in the buffer).
template <size_t N, size_t ElementSize>
class ODBCTextField : public ODBCFieldBase {
    static_assert(N >= 2 && ElementSize >= N);

public:
    ODBCTextField() { Resize(1); }

    SQLSMALLINT GetSQLType() const override { return SQL_VARCHAR; }
    SQLSMALLINT GetBufferType() const override { return SQL_C_CHAR; }
    SQLULEN GetColumnSize() const override { return N; }
    void Resize(size_t rows) override {
        if (rows < 1)
            rows = 1;
        if (rows * ElementSize != m_values.size()) {
            ZeroedBuffer values(rows * ElementSize);
            if (!m_values.empty()) {
                std::memcpy(values.data(), m_values.data(),
                            std::min(values.size(), m_values.size()));
            }
            m_values.swap(values);
        }
        ResizeIndicators(rows);
    }
    std::string AsText() const override {
        std::string text;
        Get(Current(), text);
        return text;
    }
    void* GetBuffer() override { return m_values.data(); }
    size_t GetBufferSize() const override { return m_values.size(); }
    size_t GetElementSize() const override { return ElementSize; }

    // Cut to N-1 bytes, never inside a character.
    void Set(const std::string& value) { Set(Current(), value); }
    void Set(size_t row, const std::string& value) {
        char* slot = Slot(row);
        const size_t length = Utf8PrefixLength(value, N - 1);
        std::memcpy(slot, value.data(), length);
        slot[length] = '\0';
        m_indicators[row] = SQL_NTS;
    }
    bool Get(std::string& value) const { return Get(Current(), value); }
    bool Get(size_t row, std::string& value) const {
        value.clear();
        if (IsNull(row))
            return false;
        const char* slot = m_values.data() + row * ElementSize;
        value.assign(slot, strnlen(slot, N));
        return true;
    }

protected:
    char* Slot(size_t row) {
        if (row >= GetRowCount())
            throw std::out_of_range("ODBCField row");
        return m_values.data() + row * ElementSize;
    }

private:
    ZeroedBuffer m_values;
};

template <size_t N>
class ODBCField<ODBCNarrowText, N> : public ODBCTextField<N, (N + 3) / 4 * 4> {};

template <size_t N>
class ODBCField<ODBCWideText, N> : public ODBCTextField<N, N> {
    using Base = ODBCTextField<N, N>;

public:
    using Base::Get;
    using Base::Set;
    void Set(const std::u16string& value) { Set(this->Current(), value); }
    void Set(size_t row, const std::u16string& value) { Base::Set(row, Utf16ToUtf8(value)); }
    bool Get(std::u16string& value) const { return Get(this->Current(), value); }
    bool Get(size_t row, std::u16string& value) const {
        std::string text;
        const bool present = Base::Get(row, text);
        value = Utf8ToUtf16(text);
        return present;
    }
};
