#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/QmException.h"
#include "db/ODBCRowSet.h"

// A table declared in code: derived classes hold one ODBCField per column and register them in
// column order. The declaration gives the creation text, the column list and the INSERT, and
// rows are inserted one at a time or a block at a time through parameter arrays.
class ODBCTable {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    ODBCTable(std::string name, ODBCClient::ConnectionPtr connection, bool temporary);
    virtual ~ODBCTable();
    ODBCTable(const ODBCTable&) = delete;
    ODBCTable& operator=(const ODBCTable&) = delete;

    // Runs the creation text in a fresh statement.
    virtual bool Create();
    virtual std::string GetSelectSQL() const;
    virtual bool BindParameters(ODBCClient::Statement& statement, size_t rows) {
        return m_rowSet.BindParameters(statement, rows);
    }
    virtual bool BindColumns(ODBCClient::Statement& statement, size_t rows) {
        return m_rowSet.BindColumns(statement, rows);
    }

    // CREATE TABLE with its index statements; throws ODBCRowSet::Exception for a declaration
    // it cannot express.
    std::string GetCreateSQL() const;
    std::string GetInsertSQL() const;

    // -1 on any failure, a missing table included.
    int32_t GetRecordCount();
    // The connection's last inserted row id; false when the table has no rows.
    bool GetLastInsertId(uint64_t& id);

    bool PrepareInsertOrUpdateBulk(size_t rows);
    // True between PrepareInsertOrUpdateBulk and the row set's Close.
    bool IsBulkPrepared() const { return m_bulkPrepared && m_rowSet.HasStatement(); }
    // Inserts the current row: with a prepared block, only a full block is executed.
    bool InsertRow();
    // Executes the rows still pending in the block.
    bool InsertFlushBulk();

    const std::string& GetName() const { return m_name; }
    bool IsTemporary() const { return m_temporary; }
    ODBCRowSet& RowSet() { return m_rowSet; }
    const ODBCClient::ConnectionPtr& GetConnection() const { return m_rowSet.GetConnection(); }

protected:
    void AddField(ODBCFieldBase& field, const std::string& name, unsigned flags = 0) {
        m_rowSet.AddField(field, name, flags);
    }

private:
    bool ExecuteBlock(size_t rows);
    // A server's driver sends each row of a parameter array on its own: there the block goes
    // as statements of many rows each.
    bool ExecuteBlockAsRows(size_t rows);
    std::string GetInsertSQL(size_t rows) const;
    // Every row NULL again; `rows` limits the work to the rows a block used.
    void ResetBlock(size_t rows = SIZE_MAX);
    // Runs a query whose first row's column 1 is read with the given C type.
    bool QueryScalar(const std::string& sql, SQLSMALLINT type, void* value);

    bool m_temporary;
    std::string m_name;
    ODBCRowSet m_rowSet;
    bool m_bulkPrepared = false;
    // ExecuteBlockAsRows' statements, one per part of a full block, bound to that part.
    std::vector<ODBCClient::StatementPtr> m_rowStatements;
};
