/*
 * Gives each table class of the calls index its SQL table name and its columns. A constructor
 * passes the name and the connection to the ODBCTable base, which is built before the field
 * members, so the columns are added in the body, once the fields exist. The AddField calls follow
 * the order in which the header declares the members. A column's value type and text size come
 * from the member, its SQL name and flags from here, so a new column needs a line in both files.
 */
#include "index/CallsTables.h"

namespace {
// Local short names for the row set's column flags, joined with | where a column needs two.
constexpr unsigned kIndexed = ODBCRowSet::kIndexed;
constexpr unsigned kNotNull = ODBCRowSet::kNotNull;
constexpr unsigned kUnique = ODBCRowSet::kUnique;
constexpr unsigned kPrimaryKey = ODBCRowSet::kPrimaryKey;
}  // namespace

ZelCallsDatabase::Table_info::Table_info(ODBCClient::ConnectionPtr connection)
    : ODBCTable("[info]", std::move(connection), false) {
    AddField(name, "[name]", kUnique);
    AddField(value, "[value]");
}

ZelCallsDatabase::Table_params::Table_params(ODBCClient::ConnectionPtr connection)
    : ODBCTable("[params]", std::move(connection), false) {
    // Unlike [name] in [info], this one carries no kUnique, so the declaration does not rule out
    // two rows of the same name.
    AddField(name, "[name]");
    AddField(value, "[value]");
}

ZelCallsDatabase::Table_calls::Table_calls(ODBCClient::ConnectionPtr connection)
    : ODBCTable("[calls]", std::move(connection), false) {
    AddField(call_id, "[call_id]", kPrimaryKey);
    // A call has to have a folder, while extension_id and operator_id below carry no kNotNull and
    // may be absent.
    AddField(folder_id, "[folder_id]", kNotNull);
    AddField(file_name, "[file_name]", kIndexed);
    AddField(extension_id, "[extension_id]");
    AddField(dialledid, "[dialledid]");
    AddField(operator_id, "[operator_id]");
    AddField(direction, "[direction]");
    AddField(area_code, "[area_code]");
    AddField(callerid, "[callerid]");
    AddField(date_time, "[date_time]", kIndexed);
    AddField(important, "[important]");
    AddField(encrypted, "[encrypted]");
    AddField(silenced, "[silenced]");
    AddField(complete, "[complete]");
    AddField(has_score, "[has_score]");
    AddField(bookmarks, "[bookmarks]");
    AddField(duration, "[duration]");
    AddField(ring_duration, "[ring_duration]");
    AddField(comment, "[comment]");
    AddField(transfers_list, "[transfers_list]");
    // From here to [read_status] the four columns are kNotNull, so a new row needs a value for
    // each of them.
    AddField(file_modified_date, "[file_modified_date]", kNotNull | kIndexed);
    AddField(file_create_date, "[file_create_date]", kNotNull | kIndexed);
    AddField(last_seen, "[last_seen]", kNotNull);
    AddField(read_status, "[read_status]", kNotNull);
    AddField(pass_hash, "[pass_hash]");
    AddField(score, "[score]");
    AddField(system, "[system]");
    // Must stay without kNotNull: NULL is a third state beside 0 and 1, held by rows older than
    // the column.
    AddField(duration_measured, "[duration_measured]");
}

ZelCallsDatabase::Table_folders::Table_folders(ODBCClient::ConnectionPtr connection)
    : ODBCTable("[folders]", std::move(connection), false) {
    AddField(folder_id, "[folder_id]", kPrimaryKey);
    // kUnique keeps a path to one row, and so to one folder_id.
    AddField(path, "[path]", kNotNull | kUnique);
    AddField(last_scan, "[last_scan]");
}

// Its SQL name is written without square brackets.
ZelCallsDatabase::Table_extensions::Table_extensions(ODBCClient::ConnectionPtr connection)
    : ODBCTable("extensions", std::move(connection), false) {
    AddField(extension_id, "[extension_id]", kPrimaryKey);
    AddField(name, "[name]", kNotNull | kUnique);
    AddField(comment, "[comment]");
}

ZelCallsDatabase::Table_score_cards::Table_score_cards(ODBCClient::ConnectionPtr connection)
    : ODBCTable("[score_cards]", std::move(connection), false) {
    AddField(score_card_id, "[score_card_id]", kPrimaryKey);
    // Not kUnique, so one call can have several score cards.
    AddField(call_id, "[call_id]", kNotNull);
    AddField(title, "[title]", kNotNull);
    AddField(date_scored, "[date_scored]", kNotNull);
    AddField(scored_by, "[scored_by]");
    AddField(score, "[score]", kNotNull);
    AddField(score_pct, "[score_pct]", kNotNull);
}

ZelCallsDatabase::Table_score_card_items::Table_score_card_items(
    ODBCClient::ConnectionPtr connection)
    : ODBCTable("[score_card_items]", std::move(connection), false) {
    AddField(scitem_id, "[scitem_id]", kPrimaryKey);
    // Links the item to its card by value; the flags here declare no foreign key.
    AddField(score_card_id, "[score_card_id]", kNotNull);
    AddField(question, "[question]", kNotNull);
    AddField(question_type, "[question_type]", kNotNull);
    AddField(answer, "[answer]", kNotNull);
    AddField(weight, "[weight]", kNotNull);
}
