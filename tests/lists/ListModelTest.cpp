#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <set>

#include "lists/ListJobs.h"
#include "lists/ZelDBListModel.h"
#include "lists/ZelListColumns.h"
#include "tests/lists/ListFixtures.h"

using namespace list_columns;

namespace {

class ListModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.Load();
        document = index.MakeList();
        model = MakeModel();
    }
    std::unique_ptr<ZelDBListModel> MakeModel() {
        auto made = std::make_unique<ZelDBListModel>(document.get(), &config);
        made->SetDialingPlan("United Kingdom", "89");
        made->Setup();
        EXPECT_TRUE(WaitForView(*made));
        return made;
    }
    ColumnInfoPtr ColumnById(ZelDBListModel& m, int id) {
        for (const ColumnInfoPtr& column : m.Columns())
            if (column->id == id)
                return column;
        return nullptr;
    }
    void SortBy(int id, bool descending) {
        model->SetSort(ColumnById(*model, id), descending);
        ASSERT_TRUE(WaitForView(*model));
    }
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
            const auto id =
                index.Query("SELECT [call_id] FROM [calls] WHERE [file_name]='" + call.name + "'");
            withIds.emplace_back(call, std::stoull(id.at(0)));
        }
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

    int argc = 1;
    char programName[8] = "test";
    char* argv[2] = {programName, nullptr};
    QCoreApplication app{argc, argv};
    ListIndex index;
    XMLAppConfig config;
    std::unique_ptr<CSonnexDoc> document;
    std::unique_ptr<ZelDBListModel> model;
};

// Texts, numbers, times, flags, a joined table's column and an expression each order the rows
// both ways, and the default is the newest call first.
TEST_F(ListModelTest, EveryKindOfColumnSortsBothWays) {
    EXPECT_EQ(ShownNames(*model), Expected([](const ListCall& c) { return c.call.time; }, true));
    using Key = std::function<std::string(const ListCall&)>;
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

// A window of ten one-row pages: walking down and back up crosses its edges in both
// directions, and every row shows its own call.
TEST_F(ListModelTest, PagingAcrossWindowEdgesShowsEveryRowInPlace) {
    model->SetRowsPerPage(1);
    model->ShowColumn(ColumnById(*model, kFileName));
    const auto expected = index.Query(
        "SELECT [file_name] FROM [calls] WHERE [call_id] IN "
        "(SELECT [call_id] FROM [" +
        model->ViewTable() + "]) ORDER BY [date_time] DESC, [call_id] DESC");
    ASSERT_EQ(model->rowCount(), 28);
    std::vector<int> walk;
    for (int item = 0; item < 28; ++item)
        walk.push_back(item);
    for (int item = 27; item >= 0; item -= 3)
        walk.push_back(item);
    std::set<std::pair<int, int>> windows;
    for (const int item : walk) {
        const QModelIndex cell = model->index(item, model->SectionOf(kFileName));
        EXPECT_EQ(cell.data().toString().toStdString(), expected[static_cast<size_t>(item)])
            << item;
        const auto [first, last] = model->CachedRange();
        EXPECT_LE(first, item);
        EXPECT_GE(last, item);
        EXPECT_LE(last - first, 10);
        windows.insert({first, last});
    }
    EXPECT_GE(windows.size(), 3u);
    EXPECT_TRUE(Logged("DBView - query count() returns. 28\n"));
}

TEST_F(ListModelTest, ACallThatLeftTheIndexShowsEmptyAndItsNeighboursStayInPlace) {
    const auto before = ShownNames(*model);
    const int direction = model->GetItemImage(6, kDirection);
    ASSERT_GE(direction, ZelDBListModel::kIncomingImage);
    const std::string gone = before[5];
    index.Query("DELETE FROM [calls] WHERE [file_name]='" + gone + "'");
    emit document->updateAllViews(CSonnexDoc::kHintValuesChanged);
    model->CacheCalls(5, 5);
    EXPECT_EQ(model->GetItemText(5, kFileName), "");
    EXPECT_EQ(model->GetItemText(5, kDuration), "");
    EXPECT_EQ(model->GetItemImage(5, kDirection), ZelDBListModel::kRowNotAvailable);
    EXPECT_EQ(model->GetItemText(4, kFileName), before[4]);
    EXPECT_EQ(model->GetItemText(6, kFileName), before[6]);
    EXPECT_EQ(model->GetItemImage(6, kDirection), direction);
}

TEST_F(ListModelTest, AfterAResortTheSameCallsAreSelectedAndTheFocusedOneFollows) {
    QItemSelectionModel* selection = model->SelectionModel();
    for (const int item : {1, 3, 4, 20})
        selection->select(model->index(item, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(model->index(3, 0), QItemSelectionModel::NoUpdate);
    const std::set<uint64_t> selected = SelectedCalls();
    const uint64_t focused = model->GetCallId(3);
    ASSERT_EQ(selected.size(), 4u);

    SortBy(kCallerId, false);
    EXPECT_EQ(SelectedCalls(), selected);
    ASSERT_GE(model->GetFocusedItem(), 0);
    EXPECT_EQ(model->GetCallId(model->GetFocusedItem()), focused);
    EXPECT_NE(model->GetFocusedItem(), 3);

    const std::string table = model->GetSelection();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(index.Query("SELECT Count() FROM [" + table + "]"), std::vector<std::string>{"4"});
    model->ClearSelection();
    EXPECT_TRUE(model->GetSelection().empty());
}

TEST_F(ListModelTest, ColumnsAndSortAreKeptInTheUserConfiguration) {
    model->HideColumn(ColumnById(*model, kFolder));
    model->ShowColumn(ColumnById(*model, kRingTime));
    std::vector<std::pair<int, int>> layout;
    for (int section = 0; section < model->columnCount(); ++section)
        layout.emplace_back(model->columnCount() - 1 - section, 40 + section);
    model->SetColumnLayout(layout);
    model->FlushConfiguration();
    SortBy(kDuration, false);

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

TEST_F(ListModelTest, AStoredSortLabelThatNoLongerExistsOrdersByCallIdDescending) {
    config.PutString("DBView.Sort.<xmlattr>.field", "Colour");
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

TEST_F(ListModelTest, TheFocusedCallIsAnnouncedWithItsPath) {
    QSignalSpy current(model.get(), &ZelDBListModel::currentCallChanged);
    QSignalSpy cleared(model.get(), &ZelDBListModel::callCleared);
    model->SetCurrentItem(2);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.front().at(0).toInt(), 2);
    const std::string path = current.front().at(1).toString().toStdString();
    EXPECT_EQ(path, model->GetCurrentPath());
    EXPECT_EQ(path.substr(path.rfind('/') + 1), ShownNames(*model)[2]);
    model->SetCurrentItem(-1);
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(ListModelTest, RemovingTheSelectionReordersTheRest) {
    QItemSelectionModel* selection = model->SelectionModel();
    const auto before = ShownNames(*model);
    selection->select(QItemSelection(model->index(0, 0), model->index(9, 0)),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    document->Remove(model->GetSelection());
    ASSERT_TRUE(WaitForView(*model));
    EXPECT_EQ(ShownNames(*model), std::vector<std::string>(before.begin() + 10, before.end()));
}

}  // namespace
