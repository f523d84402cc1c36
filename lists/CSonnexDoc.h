#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Document.h"
#include "index/ZelFilterConfig.h"
#include "recording/Bookmark.h"
#include "recording/ZelBuiltInFields.h"

class ListCoverage;
class ZelDBCache;
class ZelScoreForm;

// What the current user may see in a list.
struct ListAccess {
    bool encryptedCalls = true;    // "Access encrypted calls"
    bool fullFolderAccess = true;  // "Full folder access"
    std::vector<std::string> folders;
    // The fields whose values the list's views, searches and reports may show.
    ZelFieldAccess fields;

    // The logged-in user's rights; nobody logged in sees no encrypted call and no field.
    static ListAccess ForCurrentUser();
};

// A call list: the ids of its calls in a temporary table of the index connection, made from a
// filter and then narrowed. Per-call edits go through it: the recording first, then the index,
// then its views are told (updateAllViews). Used on the user-interface thread; the build can
// run on the list thread (CreateCallsListAsync).
class CSonnexDoc : public QObject, public CDocument {
    Q_OBJECT
public:
    enum Hint : int {
        kHintCallsChanged = 1,   // the set of calls changed: views recount and order again
        kHintValuesChanged = 2,  // values of some calls changed: views repaint
    };

    explicit CSonnexDoc(std::shared_ptr<ZelDBCache> index, QObject* parent = nullptr);
    ~CSonnexDoc() override;

    // Copied into the list, with its name as the title.
    void SetFilter(const ZelFilterConfig& filter);
    ZelFilterConfig GetFilter() const;
    void SetAccess(const ListAccess& access);
    ZelFieldAccess FieldAccess() const;
    QString GetTitle() const override { return m_title; }
    void SetTitle(const QString& title) override { m_title = title; }

    // Builds the list table on this thread; returns the modified flag.
    bool CreateCallsList(bool empty);
    // The same on the list thread; views are told when it is done.
    void CreateCallsListAsync(bool empty);
    bool IsBuilding() const { return m_building > 0; }
    // Whether the last build stopped on an error (logged); the list is then empty.
    bool BuildFailed() const;

    std::string GetListTable() const;
    // Whether the list table holds the whole index; shared with the list thread's jobs.
    std::shared_ptr<ListCoverage> Coverage() const;
    int32_t GetCallCount() const;
    // Changed since the list was opened, refreshed or saved (calls pasted, removed, cropped);
    // a build sets it too, and a build on the list thread clears it when done.
    bool IsModified() const;
    void SetModified(bool modified);
    ZelDBCache& Index() const { return *m_index; }
    const std::shared_ptr<ZelDBCache>& IndexPtr() const { return m_index; }

    // Rows of a table of the connection; 0 on failure.
    int32_t GetCount(const std::string& table);

    void Remove(const std::string& table);
    void Crop(const std::string& table);
    // The calls of the list whose extension name (mode 0), caller id (1), comment (2) or any of
    // them (3) match the text, in the table "SNX2_SearchResult%X"; its name, or empty on failure.
    // An asterisk stands for any text; without one the text is looked for anywhere. A field the
    // list's user may not see is not searched: a search by it alone is refused (empty).
    std::string Search(int mode, const std::string& text);
    // Pastes the calls of the clipboard's list format.
    void Paste();
    // Adds the calls of a table of ids (the clipboard table, or a drop's) that the user may see.
    void PasteTable(const std::string& table);
    // Builds the list from a saved list's file names; false when the file cannot be read.
    bool OnOpenDocument(const std::string& path);
    // The names the last opened saved list held; the list has fewer calls when some of them
    // are no longer indexed or not the user's to see.
    int32_t NamesOpened() const { return m_namesOpened; }
    // Writes the list's recordings as a saved list; false when they cannot be read or written.
    bool SaveList(const std::string& path);
    // The saved list this list was opened from or last saved to; empty for none.
    const std::string& SavedPath() const { return m_savedPath; }
    bool MarkImportant(const std::string& selection, bool value);
    void SetItemsHeaderField(const std::string& selection, const std::string& field,
                             uint32_t value);
    bool UpdateBookmarks(const std::vector<Bookmark>& bookmarks, const std::string& path);
    // Tells the list's views what changed elsewhere (a call's values written through another
    // list).
    void UpdateAllViews(Hint hint) { emit updateAllViews(hint); }
    bool SaveScore(const std::string& path, const ZelScoreForm& page);
    // Stores the comment as StoredComment gives it, in the recording and the index.
    bool SaveComment(const std::string& path, const std::string& text);
    // Whether the logged-in user may change recordings ("Modify and save call files"); the
    // edits above ask with the change they make, which a refusal logs and shows.
    static bool MayModify();
    static bool MayModify(const std::string& change);
    // The text a comment is stored as: without leading and trailing white space.
    static std::string StoredComment(const std::string& text);
    void ExportToEmail(const std::string& selection);
    void ExportToWav(const std::string& selection);
    void OpenReport(int index);
    // The same for any report definition file.
    void OpenReportFile(const std::string& definition);
    void Refresh();

    // The report definitions the program offers, in menu order ("Report 1" to "Report 10").
    static void SetReportList(std::vector<std::string> paths);
    static std::vector<std::string> GetReportList();

    // Takes the recordings of an export to WAV files, in list order, with the directions the
    // index keeps for them (ZelCallsDatabase::GetDirections), so that the exported call list
    // shows them as the list does. The exporter's choosers and progress are windows of a
    // higher layer, which installs it; an empty one removes it.
    using WavExporter =
        std::function<void(const std::vector<std::string>& paths,
                           const std::unordered_map<std::string, char>& directions)>;
    static void SetWavExporter(WavExporter exporter);
    // Who takes the calls of "Mail to..." (the program's mail dialogs).
    using MailSender = std::function<void(const std::vector<std::string>& paths)>;
    static void SetMailSender(MailSender sender);

signals:
    void updateAllViews(int hint);
    void buildingChanged(bool building);
    // A build stopped on an error: the views tell the person, the list being empty.
    void buildFailed();
    // A report database of this list is built: the report window opens the document path
    // (".\|", its connection string, "|", the report definition) under the title.
    void reportReady(const QString& documentPath, const QString& title);
    // The report database of this list could not be built (the log says why).
    void reportFailed();

private:
    struct Shared;
    using PathsHandler = std::function<void(const std::vector<std::string>& paths)>;
    void Export(const std::string& selection, const char* name, const PathsHandler& handler);
    static bool Build(Shared& shared, bool empty);

    std::shared_ptr<ZelDBCache> m_index;
    std::shared_ptr<Shared> m_shared;
    QString m_title;
    int m_building = 0;
    int32_t m_namesOpened = 0;
    std::string m_savedPath;
};
