/*
 * Declares a typed member for each column of the calls index's tables, in classes that build on
 * ODBCTable. The classes are nested in ZelCallsDatabase, so its header has to come first to
 * declare them. Rows refer to each other by uint64_t ids: a call to its folder and extension, a
 * score card to its call, a card item to its card. The constructors add the members as columns,
 * and text members carry their size as the second template argument.
 */
#pragma once

#include <cstdint>

#include "db/ODBCTable.h"
#include "index/ZelCallsDatabase.h"

// The declarations of the calls database's tables, columns in their order.

class ZelCallsDatabase::Table_info : public ODBCTable {
public:
    // Explicit, so that a bare connection never turns into a table object by implicit conversion.
    explicit Table_info(ODBCClient::ConnectionPtr connection);
    ODBCField<ODBCWideText, 1024> name;
    ODBCField<ODBCWideText, 1024> value;
};

class ZelCallsDatabase::Table_params : public ODBCTable {
public:
    explicit Table_params(ODBCClient::ConnectionPtr connection);
    // Far smaller than in Table_info: 32 for a name and 256 for a value, against 1024 for both
    // there.
    ODBCField<ODBCWideText, 32> name;
    ODBCField<ODBCWideText, 256> value;
};

class ZelCallsDatabase::Table_calls : public ODBCTable {
public:
    explicit Table_calls(ODBCClient::ConnectionPtr connection);
    ODBCField<uint64_t> call_id;
    // Keep the type equal to that of Table_folders::folder_id, whose values it refers to; the same
    // goes for extension_id and Table_extensions.
    ODBCField<uint64_t> folder_id;
    ODBCField<ODBCWideText, kNameBytes> file_name;
    ODBCField<uint64_t> extension_id;
    ODBCField<ODBCNarrowText, 32> dialledid;
    ODBCField<uint64_t> operator_id;
    ODBCField<ODBCNarrowText, 2> direction;
    ODBCField<ODBCNarrowText, 8> area_code;
    ODBCField<ODBCNarrowText, 32> callerid;
    // SQL_TIMESTAMP_STRUCT holds calendar fields and no time zone, so the code that writes a date
    // and the code that reads it must agree on one.
    ODBCField<SQL_TIMESTAMP_STRUCT> date_time;
    ODBCField<bool> important;
    ODBCField<bool> encrypted;
    ODBCField<bool> silenced;
    ODBCField<bool> complete;
    ODBCField<bool> has_score;
    ODBCField<bool> bookmarks;
    ODBCField<uint32_t> duration;
    ODBCField<uint32_t> ring_duration;
    ODBCField<ODBCNarrowText, 1024> comment;
    ODBCField<ODBCNarrowText, 64> transfers_list;
    ODBCField<SQL_TIMESTAMP_STRUCT> file_modified_date;
    ODBCField<SQL_TIMESTAMP_STRUCT> file_create_date;
    ODBCField<SQL_TIMESTAMP_STRUCT> last_seen;
    ODBCField<uint32_t> read_status;
    // As wide as the unsigned value PassHash returns, so any hash fits unchanged.
    ODBCField<uint32_t> pass_hash;
    // Text, whereas the column of the same name in Table_score_cards is a float.
    ODBCField<ODBCWideText, 1024> score;
    ODBCField<ODBCNarrowText, 16> system;
    // 1: [duration] is the length of the audio, the header gave none; 0: the header's. NULL in
    // rows of indexes made before the column was (added when such an index is opened): a row
    // of no length among them is read again by the next update pass.
    ODBCField<bool> duration_measured;
};

class ZelCallsDatabase::Table_folders : public ODBCTable {
public:
    explicit Table_folders(ODBCClient::ConnectionPtr connection);
    ODBCField<uint64_t> folder_id;
    // Holds the folder's path only; the file name is kept apart, in Table_calls with its own
    // limit.
    ODBCField<ODBCWideText, kPathBytes> path;
    ODBCField<SQL_TIMESTAMP_STRUCT> last_scan;
};

class ZelCallsDatabase::Table_extensions : public ODBCTable {
public:
    explicit Table_extensions(ODBCClient::ConnectionPtr connection);
    ODBCField<uint64_t> extension_id;
    ODBCField<ODBCWideText, 260> name;
    ODBCField<ODBCWideText, 256> comment;
};

class ZelCallsDatabase::Table_score_cards : public ODBCTable {
public:
    explicit Table_score_cards(ODBCClient::ConnectionPtr connection);
    ODBCField<uint64_t> score_card_id;
    ODBCField<uint64_t> call_id;
    ODBCField<ODBCWideText, 1024> title;
    ODBCField<SQL_TIMESTAMP_STRUCT> date_scored;
    ODBCField<ODBCWideText, 1024> scored_by;
    ODBCField<float> score;
    // ScorePercentage returns a float too; nine significant digits, as ScoreText writes, are
    // enough to restore one exactly.
    ODBCField<float> score_pct;
};

class ZelCallsDatabase::Table_score_card_items : public ODBCTable {
public:
    explicit Table_score_card_items(ODBCClient::ConnectionPtr connection);
    ODBCField<uint64_t> scitem_id;
    ODBCField<uint64_t> score_card_id;
    ODBCField<ODBCWideText, 1024> question;
    // Stored as a bare number, so giving a value a new meaning also changes how rows already
    // stored are read.
    ODBCField<int32_t> question_type;
    ODBCField<int32_t> answer;
    ODBCField<int32_t> weight;
};
