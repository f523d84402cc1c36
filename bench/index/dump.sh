#!/usr/bin/env bash
# Writes what a scan stored, table by table in id order, every value with its type (SQLite's
# quote()), leaving out only the scan's own clock: [calls].[last_seen] and
# [folders].[last_scan]. Two indexes of the same tree, made by two builds, compare with diff.
# Usage: bench/index/dump.sh CallsData.db >rows.txt
set -euo pipefail
db=${1:?usage: dump.sh CallsData.db}
sqlite3 -readonly "$db" <<'SQL'
.mode list
.separator |
SELECT 'calls', call_id, folder_id, quote(file_name), quote(extension_id), quote(dialledid),
       quote(operator_id), quote(direction), quote(area_code), quote(callerid), quote(date_time),
       quote(important), quote(encrypted), quote(silenced), quote(complete), quote(has_score),
       quote(bookmarks), quote(duration), quote(ring_duration), quote(comment),
       quote(transfers_list), quote(file_modified_date), quote(file_create_date),
       quote(read_status), quote(pass_hash), quote(score), quote(system)
  FROM calls ORDER BY call_id;
SELECT 'folders', folder_id, quote(path) FROM folders ORDER BY folder_id;
SELECT 'extensions', extension_id, quote(name), quote(comment) FROM extensions
  ORDER BY extension_id;
SELECT 'score_cards', score_card_id, call_id, quote(title), quote(date_scored), quote(scored_by),
       quote(score), quote(score_pct) FROM score_cards ORDER BY score_card_id;
SELECT 'score_card_items', scitem_id, score_card_id, quote(question), quote(question_type),
       quote(answer), quote(weight) FROM score_card_items ORDER BY scitem_id;
SELECT 'info', quote(name), quote(value) FROM info ORDER BY rowid;
SQL
