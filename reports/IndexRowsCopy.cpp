/*
 * Copies the rows belonging to a list of calls from the index connection into temporary tables on
 * a local connection. CopyListedRows takes the list table first and then each entry of kTables;
 * Copy drops, creates and fills one table at a time. Everything runs between one Begin and one
 * Commit on the local side, and the first failing step returns false before the commit.
 */
#include "reports/IndexRowsCopy.h"

#include "db/RowCopy.h"
#include "db/SqlRun.h"
#include "db/SqlTransaction.h"

namespace index_rows_copy {

namespace {

// Each table: its local declaration (the columns the report reads, in the index's order for
// those read whole) and the rows of the listed calls, "{{list}}" standing for the list table.
struct Copied {
    // Goes into the SQL as written, with whatever brackets it needs.
    const char* name;
    // Marks counts the commas in this text, so a type with a comma in it, such as NUMERIC(10,2),
    // would give one mark too many.
    const char* columns;
    // Must select the columns in the order declared above, since the INSERT names none and fills
    // by position.
    const char* rows;
};

// The rows are selected on the index itself and not from the copies, so the entries do not depend
// on each other's order. The columns of [score_cards] must stay in step with [report].[ScoreCard],
// which is filled from them with SELECT *.
constexpr Copied kTables[] = {
    {"[calls]",
     "[call_id] INTEGER,[folder_id] INTEGER,[extension_id] INTEGER,[dialledid] TEXT,"
     "[direction] TEXT,[area_code] TEXT,[callerid] TEXT,[date_time] TIMESTAMP,"
     "[duration] INTEGER,[ring_duration] INTEGER,[comment] TEXT",
     "SELECT [call_id],[folder_id],[extension_id],[dialledid],[direction],[area_code],"
     "[callerid],[date_time],[duration],[ring_duration],[comment] FROM [calls] WHERE [call_id] "
     "IN (SELECT [call_id] FROM {{list}})"},
    {"[folders]", "[folder_id] INTEGER,[path] TEXT",
     "SELECT [folder_id],[path] FROM [folders] WHERE [folder_id] IN (SELECT [folder_id] FROM "
     "[calls] WHERE [call_id] IN (SELECT [call_id] FROM {{list}}))"},
    {"extensions", "[extension_id] INTEGER,[name] TEXT,[comment] TEXT",
     "SELECT [extension_id],[name],[comment] FROM extensions WHERE [extension_id] IN (SELECT "
     "[extension_id] FROM [calls] WHERE [call_id] IN (SELECT [call_id] FROM {{list}}))"},
    {"[score_cards]",
     "[score_card_id] INTEGER,[call_id] INTEGER,[title] TEXT,[date_scored] TIMESTAMP,"
     "[scored_by] TEXT,[score] REAL,[score_pct] REAL",
     "SELECT [score_card_id],[call_id],[title],[date_scored],[scored_by],[score],[score_pct] "
     "FROM [score_cards] WHERE [call_id] IN (SELECT [call_id] FROM {{list}})"},
    {"[score_card_items]",
     "[scitem_id] INTEGER,[score_card_id] INTEGER,[question] TEXT,[question_type] INTEGER,"
     "[answer] INTEGER,[weight] INTEGER",
     "SELECT [scitem_id],[score_card_id],[question],[question_type],[answer],[weight] FROM "
     "[score_card_items] WHERE [score_card_id] IN (SELECT [score_card_id] FROM [score_cards] "
     "WHERE [call_id] IN (SELECT [call_id] FROM {{list}}))"},
};

// One question mark per column: "[folder_id] INTEGER,[path] TEXT" has one comma and gives "?,?".
std::string Marks(const std::string& columns) {
    std::string marks = "?";
    for (const char c : columns)
        if (c == ',')
            marks += ",?";
    return marks;
}

bool Copy(const ODBCClient::ConnectionPtr& index, const ODBCClient::ConnectionPtr& local,
          ODBCClient::Statement& statement, const std::string& name, const std::string& columns,
          const std::string& rows) {
    // Dropping first lets the same connection take a second list without mixing rows. SQLite looks
    // up an unqualified name among temporary tables first, so report statements that say [calls]
    // find the copy.
    return sqlrun::Exec(statement, "DROP TABLE IF EXISTS " + name + ";") &&
           sqlrun::Exec(statement, "CREATE TEMP TABLE " + name + " (" + columns + ");") &&
           sqlrun::CopyRows(index, rows, local,
                            "INSERT INTO " + name + " VALUES (" + Marks(columns) + ");");
}

}  // namespace

bool CopyListedRows(const ODBCClient::ConnectionPtr& index, const std::string& listTable,
                    const ODBCClient::ConnectionPtr& local) {
    auto statement = sqlrun::NewStatement(local);
    if (!statement)
        return false;
    // One transaction: SQLite writes the rows in one go.
    SqlTransaction transaction = SqlTransaction::Begin(*statement);
    if (!transaction.Started())
        return false;
    // The list table keeps its name locally because the report's statements filter on it there
    // too.
    if (!Copy(index, local, *statement, listTable, "[call_id] INTEGER",
              "SELECT [call_id] FROM " + listTable))
        return false;
    for (const Copied& table : kTables)
        if (!Copy(index, local, *statement, table.name, table.columns,
                  sqlrun::Fill(table.rows, "list", listTable)))
            return false;
    return transaction.Commit();
}

}  // namespace index_rows_copy
