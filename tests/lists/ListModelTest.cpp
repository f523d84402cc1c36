/*
 * Checks how the list model orders, pages, selects, stores and restricts the rows of a call list,
 * on each database engine in turn. The fixture scans a small index, builds a list document over it
 * and puts a model on top. A test changes the sort, the list or the database, waits for the
 * background ordering, and compares the rows with an order worked out separately in C++ or SQL.
 * Reading rows before WaitForView succeeds would compare an unfinished order.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <set>

#include "lists/ListCoverage.h"
#include "lists/ListJobs.h"
#include "lists/ZelDBListModel.h"
#include "lists/ZelListColumns.h"
#include "recording/ZelBuiltInFields.h"
#include "tests/lists/ListFixtures.h"
#include "tests/support/TestDatabases.h"

using namespace list_columns;

namespace {

// Each case runs on every engine the index can live in.
class ListModelTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    // The index member already exists when this runs, on SQLite if the wanted engine can't be
    // used, so the skip has to come before the list and the model are made.
    void SetUp() override {
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        config.Load();
        document = index.MakeList();
        model = MakeModel();
    }
    std::unique_ptr<ZelDBListModel> MakeModel() {
        auto made = std::make_unique<ZelDBListModel>(document.get(), &config);
        made->SetDialingPlan("United Kingdom", "89");
        made->Setup();
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a pointer can't do.
        EXPECT_TRUE(WaitForView(*made));
        return made;
    }
    // Gives null when the model doesn't offer the column, which the tests on hidden and unknown
    // fields rely on.
    ColumnInfoPtr ColumnById(ZelDBListModel& m, int id) {
        for (const ColumnInfoPtr& column : m.Columns())
            if (column->id == id)
                return column;
        return nullptr;
    }
    void SortBy(int id, bool descending) {
        model->SetSort(ColumnById(*model, id), descending);
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(WaitForView(*model));
    }
    // Collects call ids instead of row numbers, since a resort moves the rows but the ids stay
    // with their calls.
    std::set<uint64_t> SelectedCalls() {
        std::set<uint64_t> ids;
        for (const QModelIndex& row : model->SelectionModel()->selectedRows())
            ids.insert(model->GetCallId(row.row()));
        return ids;
    }
    // The names in the order a key puts the calls, call ids (scan order, here the name order)
    // breaking ties the same way.
    template <typename Key>
    std::vector<std::string> Expected(Key key, bool descending) {
        std::vector<ListCall> calls = index.calls;
        std::stable_sort(calls.begin(), calls.end(),
                         [](const ListCall& a, const ListCall& b) { return a.name < b.name; });
        std::vector<std::pair<ListCall, uint64_t>> withIds;
        for (const ListCall& call : calls) {
            // The lookup by name works because file names are unique across both folders; at(0)
            // throws if the scan missed the call.
            const auto id =
                index.Query("SELECT [call_id] FROM [calls] WHERE [file_name]='" + call.name + "'");
            withIds.emplace_back(call, std::stoull(id.at(0)));
        }
        // Descending turns round the id comparison as well as the key. Calls 00 and 03 both have
        // an empty comment, so 00 comes before 03 when ascending and after it when descending.
        std::stable_sort(withIds.begin(), withIds.end(), [&](const auto& a, const auto& b) {
            const auto ka = key(a.first), kb = key(b.first);
            if (ka != kb)
                return descending ? kb < ka : ka < kb;
            return descending ? b.second < a.second : a.second < b.second;
        });
        std::vector<std::string> names;
        for (const auto& entry : withIds)
            names.push_back(entry.first.name);
        return names;
    }

    // The order of these members matters. QCoreApplication keeps references to argc and argv, so
    // they come before it. Destruction runs backwards: the model goes before the document and
    // config it points to, and the index, whose destructor processes events, goes before the
    // application.
    int argc = 1;
    char programName[8] = "test";
    char* argv[2] = {programName, nullptr};
    QCoreApplication app{argc, argv};
    ListIndex index{UsableEngine(GetParam())};
    XMLAppConfig config;
    std::unique_ptr<CSonnexDoc> document;
    std::unique_ptr<ZelDBListModel> model;
};

// Texts, numbers, times, flags, a joined table's column and an expression each order the rows
// both ways, and the default is the newest call first.
TEST_P(ListModelTest, EveryKindOfColumnSortsBothWays) {
    EXPECT_EQ(ShownNames(*model), Expected([](const ListCall& c) { return c.call.time; }, true));
    using Key = std::function<std::string(const ListCall&)>;
    // Keys are compared as text, so numbers are filled with zeros to 20 digits. Without that, a
    // duration of 1051 would sort before 151.
    auto padded = [](int64_t value) {
        char text[32];
        std::snprintf(text, sizeof text, "%020lld", static_cast<long long>(value));
        return std::string(text);
    };
    const struct {
        int id;
        Key key;
    } cases[] = {
        {kCallerId, [](const ListCall& c) { return c.call.callerId; }},
        {kCallTime, [&](const ListCall& c) { return padded(c.call.time); }},
        {kDuration, [&](const ListCall& c) { return padded(c.call.duration); }},
        {kComment, [](const ListCall& c) { return c.call.comment; }},
        {kImportant, [&](const ListCall& c) { return padded(c.call.important); }},
        {kTerminal, [](const ListCall& c) { return c.call.terminal; }},
        {kFullPath, [&](const ListCall& c) { return index.Path(c); }},
    };
    for (const auto& c : cases) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(std::to_string(c.id) + (descending ? " descending" : " ascending"));
            SortBy(c.id, descending);
            EXPECT_EQ(ShownNames(*model), Expected(c.key, descending));
        }
    }
}

// The call ids in the view's order, as the model shows them.
std::vector<uint64_t> ShownIds(ZelDBListModel& model) {
    std::vector<uint64_t> ids;
    for (int item = 0; item < model.rowCount(); ++item) {
        model.CacheCalls(item, item);
        ids.push_back(model.GetCallId(item));
    }
    return ids;
}

// Equal values and missing ones: a list of the whole index (ordered from the calls table,
// along an index where there is one) and a list with a call removed (ordered through the list
// table) both put ties in call id order and missing values first when ascending.
TEST_P(ListModelTest, TiesAndMissingValuesOrderByCallIdInEveryKindOfList) {
    // Leaves three calls with no caller number and no time. The next update gives calls 09, 20 and
    // 21 the values of call 04, so four calls tie at duration 301, for example.
    index.Query(
        "UPDATE [calls] SET [callerid]=NULL, [date_time]=NULL WHERE [file_name] IN "
        "('call03.zel','call11.zel','call17.zel')");
    // Three calls take the values of a fourth.
    index.Query(
        "UPDATE [calls] SET [callerid]=(SELECT [callerid] FROM [calls] WHERE "
        "[file_name]='call04.zel'), [date_time]=(SELECT [date_time] FROM [calls] WHERE "
        "[file_name]='call04.zel'), [duration]=(SELECT [duration] FROM [calls] WHERE "
        "[file_name]='call04.zel') WHERE [file_name] IN ('call09.zel','call20.zel','call21.zel')");
    const struct {
        int id;
        const char* column;
    } cases[] = {{kCallerId, "callerid"}, {kCallTime, "date_time"}, {kDuration, "duration"}};
    for (const bool narrowed : {false, true}) {
        document = index.MakeList();
        if (narrowed) {
            // The calls to remove are handed over as the name of a table of call ids. Taking out
            // call00.zel is enough to make the list smaller than the calls table.
            const std::string removed = "removed_call";
            index.Query("CREATE TEMP TABLE [" + removed +
                        "] AS SELECT [call_id] FROM [calls] WHERE [file_name]='call00.zel'");
            document->Remove(removed);
            index.Query("DROP TABLE [" + removed + "]");
        }
        model = MakeModel();
        for (const auto& c : cases) {
            for (const bool descending : {false, true}) {
                SCOPED_TRACE(std::string(c.column) + (descending ? " descending" : " ascending") +
                             (narrowed ? " narrowed" : " whole"));
                SortBy(c.id, descending);
                // Values as text sort like the stored ones here (same-width numbers and times);
                // a missing value sorts before every other.
                std::vector<std::pair<std::pair<bool, std::string>, uint64_t>> rows;
                // Builds "flag|value" for one column, where the flag is 1 for a stored value and 0
                // for a missing one, and the value is padded on the left to 20 characters.
                // PostgreSQL would turn a boolean into the text "true" or "false", so its branch
                // spells out 0 and 1 with CASE.
                const std::string padded =
                    GetParam() == SqlDialect::Engine::kSQLite
                        ? std::string("([") + c.column +
                              "] IS NOT NULL) || '|' || IFNULL(printf('%020s', [" + c.column +
                              "]),'')"
                        : std::string("(CASE WHEN [") + c.column +
                              "] IS NULL THEN 0 ELSE 1 END) || '|' || IFNULL(lpad([" + c.column +
                              "]::text, 20, ' '),'')";
                for (const std::string& row : index.Query("SELECT [call_id] || '|' || " + padded +
                                                          " FROM [calls] WHERE [file_name]<>'" +
                                                          (narrowed ? "call00.zel" : "") + "'")) {
                    // A row reads like "7|1|" followed by the padded value: the part before the
                    // first bar is the call id, the character after it the flag, and the value
                    // starts three places past the bar. For a missing value the row ends there,
                    // and substr at the very end gives an empty text.
                    const size_t bar = row.find('|');
                    rows.push_back({{row[bar + 1] == '1', row.substr(bar + 3)},
                                    std::stoull(row.substr(0, bar))});
                }
                // Pairs compare by flag, then value, then id, and false sorts before true, so
                // missing values lead. As ids are unique there is just one such order, and
                // reversing it gives the descending one: missing values last and, among ties, the
                // highest id first.
                std::sort(rows.begin(), rows.end());
                if (descending)
                    std::reverse(rows.begin(), rows.end());
                std::vector<uint64_t> expected;
                for (const auto& row : rows)
                    expected.push_back(row.second);
                EXPECT_EQ(ShownIds(*model), expected);
            }
        }
    }
}

// A list of the whole index keeps its own calls: a call added to the index after the list was
// made stays out of it, and a call without its extension row stays out as the joins leave it.
TEST_P(ListModelTest, AResortOfAWholeIndexListShowsOnlyTheListsCalls) {
    // The added call copies the row of call05.zel, so it has the same time and duration and would
    // turn up beside it if a sort read the calls table without regard to the list. The last two
    // cases differ in how the join fails: one has no extension id at all, the other has an id one
    // above the largest, which matches no row.
    const struct {
        const char* what;
        const char* change;
        bool beforeList;
    } cases[] = {
        {"call added after the list",
         "INSERT INTO [calls] ([folder_id],[file_name],[extension_id],[callerid],[date_time],"
         "[duration],[file_modified_date],[file_create_date],[last_seen],[read_status]) SELECT "
         "[folder_id],'late.zel',[extension_id],[callerid],[date_time],[duration],"
         "[file_modified_date],[file_create_date],[last_seen],[read_status] FROM [calls] WHERE "
         "[file_name]='call05.zel'",
         false},
        {"call without its extension",
         "UPDATE [calls] SET [extension_id]=NULL WHERE [file_name]='call05.zel'", true},
        {"call whose extension row is gone",
         "UPDATE [calls] SET [extension_id]=(SELECT Max([extension_id])+1 FROM [extensions]) "
         "WHERE [file_name]='call05.zel'",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own index, so that a change made for one doesn't carry over to the
        // next.
        ListIndex fresh(index.engine);
        if (c.beforeList)
            fresh.Query(c.change);
        auto list = fresh.MakeList();
        ZelDBListModel view(list.get(), &config);
        view.Setup();
        ASSERT_TRUE(WaitForView(view));
        if (!c.beforeList)
            fresh.Query(c.change);
        view.ShowColumn(ColumnById(view, kFileName));
        for (const int id : {kCallTime, kDuration, kTerminal}) {
            view.SetSort(ColumnById(view, id), false);
            ASSERT_TRUE(WaitForView(view));
            const auto names = ShownNames(view);
            // The index starts with 28 calls. A call that the join drops leaves 27, while a late
            // call let in by mistake would make 29.
            EXPECT_EQ(view.rowCount(), c.beforeList ? 27 : 28) << id;
            EXPECT_EQ(std::count(names.begin(), names.end(), "late.zel"), 0) << id;
            EXPECT_EQ(std::count(names.begin(), names.end(), "call05.zel"), c.beforeList ? 0 : 1)
                << id;
        }
    }
}

// A window of ten one-row pages: walking down and back up crosses its edges in both
// directions, and every row shows its own call.
TEST_P(ListModelTest, AWholeListStaysWholeThroughEditsButNotThroughChangesOfItsCalls) {
    // Whole must hold while the list table and the calls table have the same ids, and stop holding
    // when either set changes. Replacing the largest call keeps the count at 28 but moves one id
    // up by 1000, so comparing counts alone would not notice it.
    const struct {
        const char* what;
        std::string change;  // "%T" stands for the list table
        bool stillWhole;
    } cases[] = {
        {"comment edited", "UPDATE [calls] SET [comment]='x' WHERE [file_name]='call05.zel'", true},
        {"scratch table of the indexer", "CREATE TEMP TABLE [scratch] AS SELECT 1 AS [a];", true},
        {"call left the index", "DELETE FROM [calls] WHERE [file_name]='call05.zel'", false},
        {"call removed from the list",
         "DELETE FROM [%T] WHERE [call_id]=(SELECT Max([call_id]) "
         "FROM [%T])",
         false},
        {"largest call replaced",
         "UPDATE [calls] SET [call_id]=[call_id]+1000 WHERE [call_id]="
         "(SELECT Max([call_id]) FROM [calls])",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListIndex fresh(index.engine);
        auto list = fresh.MakeList();
        const std::string table = list->GetListTable();
        // The lock lasts only as long as the call, because the change in between goes through
        // Query, which takes the connection itself.
        auto whole = [&] {
            auto lock = fresh.cache->UseConnection();
            return list->Coverage()->Whole(fresh.cache->GetConnection(), table);
        };
        ASSERT_TRUE(whole());
        std::string change = c.change;
        // Replaces one placeholder per pass until none is left, as a change may name the table
        // twice. The loop ends only because the table name doesn't itself contain the placeholder.
        for (size_t at; (at = change.find("%T")) != std::string::npos;)
            change.replace(at, 2, table);
        fresh.Query(change);
        EXPECT_EQ(whole(), c.stillWhole);
    }
}

TEST_P(ListModelTest, PagingAcrossWindowEdgesShowsEveryRowInPlace) {
    model->SetRowsPerPage(1);
    model->ShowColumn(ColumnById(*model, kFileName));
    // The default order written out in SQL: newest first, and the higher call id first among equal
    // times.
    const auto expected = index.Query(
        "SELECT [file_name] FROM [calls] WHERE [call_id] IN "
        "(SELECT [call_id] FROM [" +
        model->ViewTable() + "]) ORDER BY [date_time] DESC, [call_id] DESC");
    ASSERT_EQ(model->rowCount(), 28);
    std::vector<int> walk;
    for (int item = 0; item < 28; ++item)
        walk.push_back(item);
    // Comes back up in steps of three, 27, 24 and so on to 0, so the window is also left through
    // its upper edge.
    for (int item = 27; item >= 0; item -= 3)
        walk.push_back(item);
    std::set<std::pair<int, int>> windows;
    for (const int item : walk) {
        // Reads through the model's data without calling CacheCalls first, so the model has to
        // load the row itself; the cached range is then checked to contain it.
        const QModelIndex cell = model->index(item, model->SectionOf(kFileName));
        EXPECT_EQ(cell.data().toString().toStdString(), expected[static_cast<size_t>(item)])
            << item;
        const auto [first, last] = model->CachedRange();
        EXPECT_LE(first, item);
        EXPECT_GE(last, item);
        EXPECT_LE(last - first, 10);
        windows.insert({first, last});
    }
    // With the limit above a window holds at most 11 rows, and two of those cover only 22 of the
    // 28, so a full walk needs three or more.
    EXPECT_GE(windows.size(), 3u);
    EXPECT_TRUE(Logged("DBView - query count() returns. 28\n"));
}

TEST_P(ListModelTest, ACallThatLeftTheIndexShowsEmptyAndItsNeighboursStayInPlace) {
    const auto before = ShownNames(*model);
    // The neighbour's image is noted before the deletion, to show later that row 6 still belongs
    // to the same call.
    const int direction = model->GetItemImage(6, kDirection);
    ASSERT_GE(direction, ZelDBListModel::kIncomingImage);
    const std::string gone = before[5];
    index.Query("DELETE FROM [calls] WHERE [file_name]='" + gone + "'");
    // Query deletes straight from the database and bypasses the document, so the views are told by
    // hand that stored values changed.
    emit document->updateAllViews(CSonnexDoc::kHintValuesChanged);
    model->CacheCalls(5, 5);
    EXPECT_EQ(model->GetItemText(5, kFileName), "");
    EXPECT_EQ(model->GetItemText(5, kDuration), "");
    // The row itself remains, with empty texts and a special image, so the rows below don't move
    // up.
    EXPECT_EQ(model->GetItemImage(5, kDirection), ZelDBListModel::kRowNotAvailable);
    EXPECT_EQ(model->GetItemText(4, kFileName), before[4]);
    EXPECT_EQ(model->GetItemText(6, kFileName), before[6]);
    EXPECT_EQ(model->GetItemImage(6, kDirection), direction);
}

TEST_P(ListModelTest, AfterAResortTheSameCallsAreSelectedAndTheFocusedOneFollows) {
    QItemSelectionModel* selection = model->SelectionModel();
    for (const int item : {1, 3, 4, 20})
        selection->select(model->index(item, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the focus without touching the four selected rows.
    selection->setCurrentIndex(model->index(3, 0), QItemSelectionModel::NoUpdate);
    const std::set<uint64_t> selected = SelectedCalls();
    const uint64_t focused = model->GetCallId(3);
    ASSERT_EQ(selected.size(), 4u);

    SortBy(kCallerId, false);
    EXPECT_EQ(SelectedCalls(), selected);
    ASSERT_GE(model->GetFocusedItem(), 0);
    EXPECT_EQ(model->GetCallId(model->GetFocusedItem()), focused);
    // Guards the check above, which would prove little if the call had stayed in place. Row 3 of
    // the newest-first order is call 11 (121 % 25 = 21), whose caller number ends in 02 (77 % 25),
    // so only two of the 25 numbered calls come before it by caller number.
    EXPECT_NE(model->GetFocusedItem(), 3);

    // The selection is handed out as the name of a table with one row per selected call; with
    // nothing selected the name is empty.
    const std::string table = model->GetSelection();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(index.Query("SELECT Count() FROM [" + table + "]"), std::vector<std::string>{"4"});
    model->ClearSelection();
    EXPECT_TRUE(model->GetSelection().empty());
}

TEST_P(ListModelTest, ColumnsAndSortAreKeptInTheUserConfiguration) {
    model->HideColumn(ColumnById(*model, kFolder));
    model->ShowColumn(ColumnById(*model, kRingTime));
    // Reverses the shown columns and gives each its own width. With ten columns, section 0 would
    // get place 9 and width 40, and section 9 place 0 and width 49, so a mixed-up column can't
    // pass unnoticed.
    std::vector<std::pair<int, int>> layout;
    for (int section = 0; section < model->columnCount(); ++section)
        layout.emplace_back(model->columnCount() - 1 - section, 40 + section);
    model->SetColumnLayout(layout);
    model->FlushConfiguration();
    // Set after the flush on purpose of the check below: the reloaded configuration must hold this
    // sort although nothing flushes again. Ascending duration also differs from the default of
    // newest first.
    SortBy(kDuration, false);

    // A second configuration object is loaded, so the values compared have been through storage
    // and not just through memory.
    XMLAppConfig reloaded;
    reloaded.Load();
    ZelDBListModel again(document.get(), &reloaded);
    again.Setup();
    ASSERT_TRUE(WaitForView(again));
    ASSERT_EQ(again.Columns().size(), model->Columns().size());
    for (size_t i = 0; i < again.Columns().size(); ++i) {
        const ColumnInfo& a = *model->Columns()[i];
        const ColumnInfo& b = *again.Columns()[i];
        SCOPED_TRACE(a.label);
        EXPECT_EQ(a.label, b.label);
        EXPECT_EQ(a.visible, b.visible);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.viewOrder, b.viewOrder);
    }
    EXPECT_FALSE(ColumnById(again, kFolder)->visible);
    EXPECT_TRUE(ColumnById(again, kRingTime)->visible);
    // Shown in the stored order: the last shown column first.
    EXPECT_EQ(again.ShownColumn(0)->viewOrder, 0);
    ASSERT_TRUE(again.GetSort().column);
    EXPECT_EQ(again.GetSort().column->id, kDuration);
    EXPECT_FALSE(again.GetSort().descending);
    // "Silenced" is no built-in field: never offered.
    EXPECT_EQ(ColumnById(again, kSilenced), nullptr);
}

// A field the list's user may not see has no column to offer, its cells give no text and the
// list is not ordered by it, not even by a sort stored when the user could still see it.
TEST_P(ListModelTest, AFieldTheUserMayNotSeeIsNeitherOfferedShownNorSortedBy) {
    const struct {
        const char* field;
        int column;
    } cases[] = {
        {zel_field::kCallerId, kCallerId},
        {zel_field::kDialledNumber, kDialledNumber},
        {zel_field::kExtension, kTerminal},
        {zel_field::kComment, kComment},
    };
    std::vector<std::string> every;
    for (const ZelBuiltInField& field : BuiltInCallFields())
        every.push_back(field.key);
    // The index takes dialled numbers from number-plan callers; the small index has none.
    index.Query("UPDATE [calls] SET [dialledid]='3125550100'");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const ColumnInfoPtr column = ColumnById(*model, c.column);
        ASSERT_TRUE(column);
        model->ShowColumn(column);
        // This sort is stored in the configuration that the restricted model reads further down,
        // which sets up the case of a stored sort by a field its user may not see.
        model->SetSort(column, false);
        ASSERT_TRUE(WaitForView(*model));
        model->FlushConfiguration();
        // If the column were empty for everyone, the checks for empty cells below would pass
        // without proving anything.
        bool anyText = false;
        for (int item = 0; item < model->rowCount(); ++item) {
            model->CacheCalls(item, item);
            anyText = anyText || !model->GetItemText(item, c.column).empty();
        }
        ASSERT_TRUE(anyText);  // the seeing user's list shows the values

        std::vector<std::string> seen = every;
        // Each field in the cases must be among the built-in keys, since erasing at the end
        // iterator is undefined.
        seen.erase(std::find(seen.begin(), seen.end(), c.field));
        ListAccess access;
        access.fields = ZelFieldAccess::Only(seen);
        auto restrictedList = index.MakeList(access);
        ZelDBListModel restricted(restrictedList.get(), &config);
        restricted.Setup();
        ASSERT_TRUE(WaitForView(restricted));
        EXPECT_EQ(ColumnById(restricted, c.column), nullptr);
        EXPECT_EQ(restricted.SectionOf(c.column), -1);
        for (int section = 0; section < restricted.columnCount(); ++section)
            EXPECT_NE(restricted.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString(),
                      QString::fromStdString(column->label));
        for (int item = 0; item < restricted.rowCount(); ++item) {
            restricted.CacheCalls(item, item);
            EXPECT_EQ(restricted.GetItemText(item, c.column), "");
        }
        // The stored sort by the field is not taken, nor a new one.
        EXPECT_FALSE(restricted.GetSort().column);
        // The column comes from the unrestricted model, because the restricted one has none to
        // give. Passing it in directly must neither sort by it nor show it.
        restricted.SetSort(column, true);
        EXPECT_FALSE(restricted.GetSort().column);
        restricted.ShowColumn(column);
        EXPECT_EQ(restricted.SectionOf(c.column), -1);
    }
}

TEST_P(ListModelTest, AStoredSortLabelThatNoLongerExistsOrdersByCallIdDescending) {
    config.PutString("DBView.Sort.<xmlattr>.field", "Colour");
    // Were the stored direction applied to the fallback order, the ids would rise; they are
    // expected to fall.
    config.PutBool("DBView.Sort.<xmlattr>.ascending", true);
    ZelDBListModel other(document.get(), &config);
    other.Setup();
    ASSERT_TRUE(WaitForView(other));
    EXPECT_FALSE(other.GetSort().column);
    EXPECT_TRUE(Logged("DBView - Unhandled column id for sort. -1\n"));
    const auto ids = index.Query("SELECT [call_id] FROM [calls] ORDER BY [call_id] DESC");
    for (int item = 0; item < other.rowCount(); ++item)
        EXPECT_EQ(std::to_string(other.GetCallId(item)), ids[static_cast<size_t>(item)]);
}

TEST_P(ListModelTest, TheFocusedCallIsAnnouncedWithItsPath) {
    // The spies are connected before the focus moves, as they record only signals sent from then
    // on. The first signal carries the row and the full path, the second reports that no call is
    // focused.
    QSignalSpy current(model.get(), &ZelDBListModel::currentCallChanged);
    QSignalSpy cleared(model.get(), &ZelDBListModel::callCleared);
    model->SetCurrentItem(2);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.front().at(0).toInt(), 2);
    const std::string path = current.front().at(1).toString().toStdString();
    EXPECT_EQ(path, model->GetCurrentPath());
    // Only the part after the last slash is compared, because the list shows bare file names.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), ShownNames(*model)[2]);
    model->SetCurrentItem(-1);
    EXPECT_EQ(cleared.count(), 1);
}

TEST_P(ListModelTest, RemovingTheSelectionReordersTheRest) {
    QItemSelectionModel* selection = model->SelectionModel();
    const auto before = ShownNames(*model);
    // Selecting column 0 of rows 0 to 9 with the Rows flag extends to the whole rows, so ten calls
    // are selected.
    selection->select(QItemSelection(model->index(0, 0), model->index(9, 0)),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    document->Remove(model->GetSelection());
    // The removal has the model order its rows anew, so the 18 left can be read only after the
    // wait. They must keep their earlier order.
    ASSERT_TRUE(WaitForView(*model));
    EXPECT_EQ(ShownNames(*model), std::vector<std::string>(before.begin() + 10, before.end()));
}

// Runs each test above once per engine in the list; SetUp skips those that can't be reached.
INSTANTIATE_TEST_SUITE_P(Engines, ListModelTest, SONNEX_TEST_ENGINES);

}  // namespace
