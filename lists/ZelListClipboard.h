#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QMimeData;
class ZelDBCache;

// Calls copied, cut or dragged between lists of the running program. The calls go into one
// table of ids in the index connection ("SNX2_clipboard_table"); the clipboard and a drag carry
// only that table's name, in a block of the list format: 14, the format number, the name's
// length in UTF-16 characters, the name in UTF-16 and a 16-bit zero, all little-endian.
// Used on the user-interface thread; each operation takes the connection lock itself.
namespace list_clipboard {

inline constexpr const char* kFormatName = "QMX Sonnex 2 CID Table";
inline constexpr const char* kClipboardTable = "SNX2_clipboard_table";

// The MIME type the block travels under on the clipboard and in drags.
QString MimeType();

// The block naming a table, for the given format number.
QByteArray MakeBlock(uint32_t format, const std::string& table);
// The table a block names; empty when the block is not one of this format.
std::string ParseBlock(const QByteArray& block, uint32_t format);

// The format number (the same in every copy of the program); on first use also creates the
// clipboard table. 0 on failure.
uint32_t RegisterListFormat(ZelDBCache& index);

// Copies the ids of `table` into the clipboard table and puts the block on the clipboard.
// The block, or nothing on failure.
std::optional<QByteArray> CopyToClipboard(ZelDBCache& index, const std::string& table);

// Whether data (the clipboard's, or a drop's) holds the list format.
bool HasListFormat(const QMimeData* data);
bool ClipboardHasListFormat();

// The clipboard table's name when the clipboard holds the list format; empty otherwise.
std::string ReadClipboard(ZelDBCache& index);
// The same for the data of a drop.
std::string ReadListData(ZelDBCache& index, const QMimeData* data);

// The full paths of the calls of a table of ids, normalised; false when the query fails.
bool ReadCallPaths(ZelDBCache& index, const std::string& table, std::vector<std::string>& paths);

// Whether RegisterListFormat has run (and the table may exist).
bool IsListFormatRegistered();

// At exit: drops the clipboard table when the format was registered.
void DestroyClipboardTable(ZelDBCache& index);

}  // namespace list_clipboard
