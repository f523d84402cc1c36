/*
 * Copies calls between lists by filling one temporary table of call ids and passing only that
 * table's name. CopyToClipboard empties and refills the table, then puts the block from MakeBlock
 * on the clipboard. A paste or a drop ends in ReadListData, which checks the block with ParseBlock
 * and gives back the table's name, ready for ReadCallPaths to turn its ids into file paths.
 * g_format is the shared state: once set, RegisterListFormat has nothing left to do, and
 * DestroyClipboardTable acts only while it is set.
 */
#include "lists/ZelListClipboard.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "db/SqlRun.h"
#include "index/ZelDBCache.h"

namespace list_clipboard {

namespace {

constexpr uint32_t kMagic = 14;
constexpr size_t kMaxPathChars = 4096 + 256;
constexpr int kHeaderBytes = 12;

// 0 stands for "not registered yet".
uint32_t g_format = 0;  // user-interface thread only

// A temporary table is seen only by the connection that made it, so all statements on it must go
// through the index connection. The primary key lets each call id in once.
const std::string kCreateTable = sqlrun::Fill(
    "CREATE TEMP TABLE IF NOT EXISTS [{{clipboard_table}}] ([call_id] INT PRIMARY "
    "KEY);",
    "clipboard_table", kClipboardTable);

// The caller must already hold the connection lock. False also when no statement could be made.
bool Exec(ZelDBCache& index, const std::string& sql) {
    auto statement = sqlrun::NewStatement(index.GetConnection());
    return statement && sqlrun::Exec(*statement, sql);
}

// A number in the range the desktop gives registered formats, the same for the same name in
// every copy of the program, as a registered format's number is.
uint32_t FormatNumber() {
    // FNV-1a over the bytes of the name. Unsigned arithmetic wraps at 32 bits, which the hash
    // relies on.
    uint32_t hash = 2166136261u;
    for (const char* c = kFormatName; *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    // The remainder is 0 to 0x3FFF, so the result lies in 0xC000 to 0xFFFF and can't be the 0 that
    // marks an unregistered format.
    return 0xC000u + hash % 0x4000u;
}

// Shows the wait cursor while a copy or paste runs, when there is a screen to show it on.
class WaitCursor {
public:
    // The cast gives null when there is no application object or only a console one; both cursor
    // calls are then left out.
    WaitCursor() : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (m_shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    // Qt stacks override cursors, so a copy would restore once too often and take away a cursor
    // set elsewhere.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_shown;
};

// Null without a graphical application, so callers must test the result.
QClipboard* Clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

}  // namespace

QString MimeType() {
    return QString::fromLatin1(kFormatName);
}

// For "SNX2_clipboard_table", 20 characters, the block is 12 + 40 + 4 = 56 bytes and the length
// field holds 20. The length counts UTF-16 units, not bytes, and leaves out the zeros at the end.
QByteArray MakeBlock(uint32_t format, const std::string& table) {
    const QString name = QString::fromStdString(table);
    // 16 + 2n bytes: the header, the name and zeros after it.
    QByteArray block(kHeaderBytes + 2 * name.size() + 4, '\0');
    char* data = block.data();
    qToLittleEndian<uint32_t>(kMagic, data);
    qToLittleEndian<uint32_t>(format, data + 4);
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(name.size()), data + 8);
    for (int i = 0; i < name.size(); ++i)
        qToLittleEndian<uint16_t>(name.at(i).unicode(), data + kHeaderBytes + 2 * i);
    return block;
}

std::string ParseBlock(const QByteArray& block, uint32_t format) {
    if (block.size() < kHeaderBytes)
        return {};
    const char* data = block.constData();
    if (qFromLittleEndian<uint32_t>(data) != kMagic ||
        qFromLittleEndian<uint32_t>(data + 4) != format)
        return {};
    // A 56-byte block has room for (56 - 12) / 2 = 22 units, so a length of 20 passes and 23 is
    // refused. Dividing the size, rather than doubling the length, keeps a huge length from
    // overflowing the test.
    const uint32_t length = qFromLittleEndian<uint32_t>(data + 8);
    // The length comes with the data: it must fit in the block.
    if (length > static_cast<uint32_t>((block.size() - kHeaderBytes) / 2))
        return {};
    QString name;
    name.reserve(static_cast<int>(length));
    for (uint32_t i = 0; i < length; ++i)
        name.append(QChar(qFromLittleEndian<uint16_t>(data + kHeaderBytes + 2 * i)));
    return name.toStdString();
}

// Later calls return the stored number without touching the database.
uint32_t RegisterListFormat(ZelDBCache& index) {
    if (g_format != 0)
        return g_format;
    g_format = FormatNumber();
    auto lock = index.UseConnection();
    if (!Exec(index, kCreateTable))
        MainLog()->Log("Clipboard - *** ERROR *** Failed to create clipboard table. sql: %s\n",
                       kCreateTable.c_str());
    return g_format;
}

std::optional<QByteArray> CopyToClipboard(ZelDBCache& index, const std::string& table) {
    MainLog()->Log("ZelList - Copy to clipboard...\n");
    const WaitCursor wait;
    // Carries the outcome through the steps below: after one fails the later ones are skipped, and
    // every failure leaves through the same log line and empty result.
    bool ok = !table.empty();
    if (ok) {
        // Held only to the end of this block; RegisterListFormat, called further down, takes the
        // lock for itself.
        auto lock = index.UseConnection();
        // Needed here because RegisterListFormat runs only after the table has been filled. When
        // the table exists already, the statement changes nothing.
        if (!Exec(index, kCreateTable)) {
            MainLog()->Log("Clipboard - *** ERROR *** Failed to create clipboard table. sql: %s\n",
                           kCreateTable.c_str());
            ok = false;
        } else {
            const std::string clear = sqlrun::Fill("DELETE FROM [{{clipboard_table}}];",
                                                   "clipboard_table", kClipboardTable);
            // Each Fill is given one placeholder, so the inner call sets the target table and the
            // outer one the source.
            const std::string insert =
                sqlrun::Fill(sqlrun::Fill("INSERT INTO [{{clipboard_table}}] SELECT "
                                          "[{{input_table}}].[call_id] FROM [{{input_table}}];",
                                          "clipboard_table", kClipboardTable),
                             "input_table", table);
            // The old ids must go first: left in place, they would be pasted along with the new
            // ones, and an id copied twice in a row would break the primary key.
            if (!Exec(index, clear)) {
                MainLog()->Log(
                    "Clipboard - ### WARNING ### Failed operation on clipboard table. sql: %s\n",
                    clear.c_str());
                ok = false;
            } else if (!Exec(index, insert)) {
                MainLog()->Log(
                    "Clipboard - ### WARNING ### Failed operation on clipboard table. sql: %s\n",
                    insert.c_str());
                ok = false;
            }
            // Only for the log; a failed count does not make the copy fail.
            std::string count = "0";
            auto statement = sqlrun::NewStatement(index.GetConnection());
            if (statement)
                sqlrun::QueryText(*statement,
                                  sqlrun::Fill("SELECT Count() FROM [{{clipboard_table}}];",
                                               "clipboard_table", kClipboardTable),
                                  {}, 32, count);
            MainLog()->Log("Clipboard - Table done. count: %d\n", std::atoi(count.c_str()));
        }
    }
    QByteArray block;
    if (ok) {
        const uint32_t format = RegisterListFormat(index);
        block = MakeBlock(format, kClipboardTable);
        if (format == 0) {
            MainLog()->Log(
                "Clipboard - *** ERROR *** Failed to register type for clipboard operation. "
                "nBytes: %u\n",
                static_cast<unsigned>(block.size()));
            ok = false;
        }
    }
    if (ok) {
        QClipboard* clipboard = Clipboard();
        if (!clipboard) {
            MainLog()->Log("Clipboard - ### WARNING ### Failed to open clipboard.\n");
            ok = false;
        } else {
            auto* data = new QMimeData;
            data->setData(MimeType(), block);
            clipboard->setMimeData(data);  // the clipboard owns it
            // setMimeData returns nothing, so reading the clipboard back is how a failed store is
            // noticed.
            if (!HasListFormat(clipboard->mimeData())) {
                MainLog()->Log("Clipboard - *** ERROR *** Failed to save to clipboard.\n");
                ok = false;
            }
        }
    }
    if (!ok) {
        MainLog()->Log("ZelList - *** ERROR *** could not copy table to clipboard. SQL: %s\n",
                       table.c_str());
        return std::nullopt;
    }
    MainLog()->Log("ZelList - Copy to clipboard. Done.\n");
    return block;
}

// Takes null, so callers can pass on what the clipboard gives them without a test.
bool HasListFormat(const QMimeData* data) {
    return data && data->hasFormat(MimeType());
}

bool ClipboardHasListFormat() {
    QClipboard* clipboard = Clipboard();
    return clipboard && HasListFormat(clipboard->mimeData());
}

// Registers first, so that a paste made before any copy in this run still goes through the
// creation of the table.
std::string ReadListData(ZelDBCache& index, const QMimeData* data) {
    const uint32_t format = RegisterListFormat(index);
    if (format == 0) {
        MainLog()->Log(
            "Clipboard - *** ERROR *** Failed to register type for clipboard operation. nBytes: "
            "%u\n",
            0u);
        return {};
    }
    // Other content on the clipboard is an ordinary case and is not logged, unlike a block of this
    // format that can't be read.
    if (!HasListFormat(data))
        return {};
    const QByteArray block = data->data(MimeType());
    if (block.isEmpty()) {
        MainLog()->Log("Clipboard - ### WARNING ### Failed to get data from clipboard.\n");
        return {};
    }
    // The parsed name serves only as a check that the block is sound.
    const std::string table = ParseBlock(block, format);
    if (table.empty())
        MainLog()->Log("Clipboard - *** ERROR *** clipboard data error.\n");
    // The name may come from another copy of the program: it names this copy's own table,
    // and only that one is ever read.
    return table.empty() ? std::string() : std::string(kClipboardTable);
}

std::string ReadClipboard(ZelDBCache& index) {
    const WaitCursor wait;
    QClipboard* clipboard = Clipboard();
    if (!clipboard) {
        MainLog()->Log("Clipboard - ### WARNING ### Failed to open clipboard.\n");
        return {};
    }
    return ReadListData(index, clipboard->mimeData());
}

// Folder "/rec/May" and file "a.wav" give "/rec/May/a.wav". The inner join leaves out ids whose
// call or folder row is gone, so there may be fewer paths than ids, and the query sets no order.
bool ReadCallPaths(ZelDBCache& index, const std::string& table, std::vector<std::string>& paths) {
    paths.clear();
    const std::string sql = sqlrun::Fill(
        "SELECT ([folders].[path] || '/' || [calls].[file_name]) AS [full_path_name] FROM "
        "([calls] INNER JOIN [folders] ON [folders].[folder_id]=[calls].[folder_id]) WHERE "
        "[calls].[call_id] IN (SELECT [call_id] FROM [{{src_table}}]);",
        "src_table", table);
    auto lock = index.UseConnection();
    auto statement = sqlrun::NewStatement(index.GetConnection());
    // The empty name is tested first, so a query without a table name is never run.
    if (table.empty() || !statement ||
        !ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement))) {
        MainLog()->Log(
            "FileListPane - *** ERROR *** Counld not get file list from clipboard. SQL: %s\n",
            sql.c_str());
        return false;
    }
    std::string path;
    // A row whose text can't be read is skipped; the others are still returned.
    while (ODBCClient::Succeeded(SQLFetch(statement->Handle())))
        if (ODBCClient::GetText(*statement, kMaxPathChars, path))
            paths.push_back(NormalisePath(path));
    return true;
}

bool IsListFormatRegistered() {
    return g_format != 0;
}

void DestroyClipboardTable(ZelDBCache& index) {
    if (g_format == 0)
        return;
    const std::string sql = sqlrun::Fill("DROP TABLE IF EXISTS [{{clipboard_table}}];",
                                         "clipboard_table", kClipboardTable);
    auto lock = index.UseConnection();
    if (!Exec(index, sql))
        MainLog()->Log("Clipboard - *** ERROR *** Failed to destroy clipboard table. sql: %s\n",
                       sql.c_str());
    // Lets a later RegisterListFormat create the table again.
    g_format = 0;
}

}  // namespace list_clipboard
