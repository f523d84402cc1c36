#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/QmException.h"
#include "db/ODBCClient.h"
#include "db/ODBCField.h"

// Typed column buffers bound to one statement: a block cursor for reading, or column-wise
// parameter arrays for writing a block of rows with one execute.
class ODBCRowSet {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    // Column flags.
    enum : unsigned {
        kIndexed = 1,
        kNotNull = 2,
        kUnique = 4,
        kPrimaryKey = 8,
    };

    // Fetch directions of Move (the ODBC fetch orientations).
    enum Direction : SQLSMALLINT {
        kNext = SQL_FETCH_NEXT,
        kFirst = SQL_FETCH_FIRST,
        kPrior = SQL_FETCH_PRIOR,
        kAbsolute = SQL_FETCH_ABSOLUTE,
        kRelative = SQL_FETCH_RELATIVE,
    };

    struct Field {
        std::string name;  // as written in SQL, brackets included
        std::string expression;
        ODBCFieldBase* buffer;  // owned by the table that owns the row set
        unsigned flags;
    };

    explicit ODBCRowSet(ODBCClient::ConnectionPtr connection, std::string source = {});
    ~ODBCRowSet();
    ODBCRowSet(const ODBCRowSet&) = delete;
    ODBCRowSet& operator=(const ODBCRowSet&) = delete;

    // A name already present throws std::invalid_argument.
    void AddField(ODBCFieldBase& field, const std::string& name, unsigned flags);
    void AddExpression(ODBCFieldBase& field, const std::string& name,
                       const std::string& expression);

    const std::vector<std::shared_ptr<Field>>& GetFields() const { return m_fields; }
    std::string GetColumnList() const;
    const std::string& GetSource() const { return m_source; }
    const ODBCClient::ConnectionPtr& GetConnection() const { return m_connection; }

    // Forward-only reading: Move fetches with NEXT only (FIRST and ABSOLUTE are refused by a
    // forward-only cursor), and a driver able to stream does not load the whole result.
    // Takes effect at the next Open.
    void SetForwardOnly(bool forwardOnly) { m_forwardOnly = forwardOnly; }

    bool BindParameters(ODBCClient::Statement& statement, size_t rows);
    // Binds rows first..first+count-1 of the bound block as one set of parameters, row after
    // row, for a statement that inserts them all at once. The block must be bound already.
    bool BindRowsAsParameters(ODBCClient::Statement& statement, size_t first, size_t count);
    bool BindColumns(ODBCClient::Statement& statement, size_t rows);

    // Runs a query with a block of the given number of rows bound for fetching.
    bool Open(const std::string& sql, size_t rows);
    // True when the row it lands on holds a valid row.
    bool Move(Direction direction, SQLLEN offset = 0);
    // Throws std::invalid_argument for a row outside the block.
    void SetRow(size_t row);
    void Close();

    // The statement, created on first use (throws when it cannot be allocated).
    ODBCClient::Statement& GetStatement();
    bool HasStatement() const { return static_cast<bool>(m_statement); }

    size_t GetBlockSize() const { return m_blockSize; }
    size_t GetCurrentIndex() const { return m_current; }
    void SetCurrentIndex(size_t index) { m_current = index; }
    SQLULEN GetRowsFetched() const { return m_rowsFetched; }

private:
    // The C type a field's value is sent as.
    SQLSMALLINT ParameterBufferType(const ODBCFieldBase& field) const;
    bool Fetch(SQLSMALLINT orientation, SQLLEN offset);
    bool RowIsValid(size_t index) const;
    void ResizeFields(size_t rows);

    ODBCClient::ConnectionPtr m_connection;
    std::vector<std::shared_ptr<Field>> m_fields;
    std::string m_source;
    ODBCClient::StatementPtr m_statement;
    SQLLEN m_firstRow = 0;  // 1-based number of the first row of the loaded block; 0 none
    size_t m_current = 0;
    size_t m_blockSize = 0;
    std::vector<SQLUSMALLINT> m_rowStatus;
    SQLULEN m_rowsFetched = 0;
    bool m_forwardOnly = false;
};
