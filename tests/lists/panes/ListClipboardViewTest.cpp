/*
 * Drives the list window and the Call Lists pane with real key presses and hand-built drag events
 * to check how calls travel between lists, list files and the clipboard. The first fixture opens
 * two views over one index, so a call copied, cut or dragged from the full list can land in the
 * empty one. The second fixture adds a pane over its own folder and records its messages. Views
 * load asynchronously, so a test has to wait for the model after each change before it reads rows.
 * Results are compared as sorted file names, which keeps the checks independent of row order.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "core/AppFolders.h"
#include "lists/ZelDBListModel.h"
#include "lists/ZelFileList.h"
#include "lists/ZelListClipboard.h"
#include "lists/ZelListColumns.h"
#include "lists/panes/CallListsPane.h"
#include "lists/panes/ZelDBListView.h"
#include "tests/lists/ListFixtures.h"
#include "tests/support/TestApplication.h"
#include "ui/CommandIds.h"

namespace {

// Two list windows over one index: every call in the first, none in the second.
class ListClipboardViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.Load();
        // The clipboard is shared by the whole process, so content left by an earlier test would
        // make Paste available from the start.
        QGuiApplication::clipboard()->clear();
        all = MakeView(index.MakeList().release());
        auto empty = std::make_unique<CSonnexDoc>(index.cache);
        empty->CreateCallsList(true);
        other = MakeView(empty.release());
    }
    // Takes a raw document pointer from callers that have already released it, so the view is the
    // only one left holding it. The list is loaded when this returns, and tests can select rows
    // straight away.
    std::unique_ptr<ZelDBListView> MakeView(CSonnexDoc* document) {
        auto view = std::make_unique<ZelDBListView>(document, &config);
        view->resize(900, 400);
        view->show();
        view->Setup("United States", "89");
        EXPECT_TRUE(WaitForView(*view->Model()));
        return view;
    }
    // Replaces the selection with rows first to last, both included. The range is built from
    // column 0 alone; the Rows flag widens it to whole rows, and ClearAndSelect drops whatever was
    // selected before.
    void SelectRows(ZelDBListView& view, int first, int last) {
        ZelDBListModel* model = view.Model();
        view.selectionModel()->select(
            QItemSelection(model->index(first, 0), model->index(last, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Reads the file names of items first to last, both included, and sorts them so that two lists
    // can be compared whatever their row order. A last below first gives an empty result.
    std::vector<std::string> Names(ZelDBListView& view, int first, int last) {
        std::vector<std::string> names;
        for (int item = first; item <= last; ++item) {
            // The model has to hold the call before its text can be asked for, so each item is
            // cached just ahead of the read.
            view.Model()->CacheCalls(item, item);
            names.push_back(view.Model()->GetItemText(item, list_columns::kFileName));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Waits for a pending reload first, so it can be called right after a paste or cut. An empty
    // list asks for items 0 to -1 and yields no names.
    std::vector<std::string> SortedNames(ZelDBListView& view) {
        EXPECT_TRUE(WaitForView(*view.Model()));
        return Names(view, 0, view.Model()->rowCount() - 1);
    }

    // Declaration order matters here: the application exists before the first widget, and the
    // views, declared last, are destroyed before the configuration and index they point to.
    QApplication& app = TestApplication();
    ListIndex index;
    XMLAppConfig config;
    std::unique_ptr<ZelDBListView> all;
    std::unique_ptr<ZelDBListView> other;
};

TEST_F(ListClipboardViewTest, CopyThenPasteIntoAnotherListAddsTheCopiedCallsOnce) {
    EXPECT_FALSE(other->IsCommandEnabled(Command::EditPaste));
    // With nothing selected Copy is not offered.
    EXPECT_FALSE(all->IsCommandEnabled(Command::EditCopy));

    SelectRows(*all, 2, 4);
    // Rows 2, 3 and 4 make three calls, the figure that the call count and the logged table count
    // are checked against further down.
    const auto copied = Names(*all, 2, 4);
    all->setFocus();
    QTest::keyClick(all.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(list_clipboard::ClipboardHasListFormat());
    EXPECT_TRUE(other->IsCommandEnabled(Command::EditPaste));

    other->setFocus();
    QTest::keyClick(other.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(SortedNames(*other), copied);
    // Pasting again adds nothing: each call shows once.
    QTest::keyClick(other.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(SortedNames(*other), copied);
    // Three and not six: the second paste brought the same three calls, which were already in the
    // list.
    EXPECT_EQ(other->Document()->GetCallCount(), 3);
    EXPECT_TRUE(Logged("ZelList - Copy to clipboard. Done.\n"));
    EXPECT_TRUE(Logged("Clipboard - Table done. count: 3\n"));

    // Something else on the clipboard: nothing to paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("SNX2_clipboard_table"));
    EXPECT_FALSE(other->IsCommandEnabled(Command::EditPaste));
}

TEST_F(ListClipboardViewTest, CutPutsTheCallsOnTheClipboardAndTakesThemOutOfTheList) {
    // The row count and the names are taken before the cut, since the calls can no longer be read
    // from this list afterwards.
    const int before = all->Model()->rowCount();
    SelectRows(*all, 0, 1);
    const auto cut = Names(*all, 0, 1);
    all->setFocus();
    QTest::keyClick(all.get(), Qt::Key_X, Qt::ControlModifier);
    // The cut reloads the list, and the row count means nothing until that has finished. Rows 0
    // and 1 went, so two fewer must remain.
    ASSERT_TRUE(WaitForView(*all->Model()));
    EXPECT_EQ(all->Model()->rowCount(), before - 2);
    for (const std::string& name : SortedNames(*all))
        EXPECT_TRUE(std::find(cut.begin(), cut.end(), name) == cut.end()) << name;

    other->setFocus();
    // The source list has already given up these calls, so the paste has to work from what the
    // clipboard holds and not from the rows they came from.
    QTest::keyClick(other.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(SortedNames(*other), cut);
}

// A real drag cannot run without a screen: the drag's data is dropped by the events a drop
// delivers to the target's viewport.
TEST_F(ListClipboardViewTest, DroppingADraggedSelectionOnAListPastesItAsACopy) {
    SelectRows(*all, 5, 7);
    const auto dragged = Names(*all, 5, 7);
    // Drag events only borrow the mime data, so this pointer keeps ownership and has to outlive
    // both events sent below.
    std::unique_ptr<QMimeData> data(all->MakeDragData());
    ASSERT_TRUE(data);
    const QPoint at(50, 50);
    // The source offers both copy and move. The target has to settle on copy, because a move would
    // tell the source to drop its calls.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    // Item views receive drag and drop through their viewport, so the events go there and not to
    // the view itself. Qt creates these events in the ignored state, so an accepted one shows that
    // the target agreed.
    QApplication::sendEvent(other->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(other->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(SortedNames(*other), dragged);

    // Data of another kind is refused.
    QMimeData text;
    text.setText(QStringLiteral("call01.zel"));
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(other->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    // Nothing selected: nothing to drag.
    all->Model()->ClearSelection();
    EXPECT_EQ(all->MakeDragData(), nullptr);
}

TEST_F(ListClipboardViewTest, SaveListAsWritesTheListsRecordings) {
    SelectRows(*all, 0, 2);
    const auto kept = Names(*all, 0, 2);
    // Crop reduces the list to the selected rows, so the saved file must hold these three calls
    // and no others.
    all->RunCommand(Command::Crop);
    ASSERT_TRUE(WaitForView(*all->Model()));
    // The chosen path has no extension; the save adds ".zll", so "kept" becomes "kept.zll" both on
    // disk and in the signal.
    const std::string path = index.dir.File("kept");
    // Stands in for the file dialog, which would otherwise wait for a user.
    all->SetSaveListChooser([&] { return QString::fromStdString(path); });
    std::vector<QString> saved;
    QObject::connect(all.get(), &ZelDBListView::listSaved,
                     [&](const QString& where) { saved.push_back(where); });
    ASSERT_TRUE(all->RunCommand(Command::FileSaveAs));
    // Comparing the whole vector also proves that the signal came exactly once.
    ASSERT_EQ(saved, std::vector<QString>{QString::fromStdString(path + ".zll")});
    std::vector<std::string> names;
    ASSERT_TRUE(LoadFileList(path + ".zll", names));
    ASSERT_EQ(names.size(), 3u);
    // The list file stores paths, while Names gives bare file names, so the folders are stripped
    // before the two are compared.
    for (std::string& name : names)
        name = std::filesystem::path(name).filename().string();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, kept);
}

// The Call Lists pane over a folder of its own, with answers recorded instead of boxes shown.
class CallListsPaneTest : public ListClipboardViewTest {
protected:
    void SetUp() override {
        // The base has to run first: the pane below is built on its index and temporary folder.
        ListClipboardViewTest::SetUp();
        FolderListPane::Hooks hooks;
        // Messages are collected in order and without their icon, so a test can check both what
        // was said and that nothing was said.
        hooks.tell = [this](QMessageBox::Icon, const QString& text) {
            told.push_back(text.toStdString());
        };
        // The pane has no parent widget, which leaves the unique_ptr as its only owner.
        pane = std::make_unique<CallListsPane>(nullptr, hooks, index.dir.File("Lists"));
        pane->SetIndex(index.cache);
        pane->resize(300, 400);
        pane->show();
    }
    // Finds an entry by its exact name and returns its position, or -1 when there is none. The
    // position also serves as the row in the pane's list widget, so the two have to stay in step.
    int Row(const std::string& name) const {
        for (size_t i = 0; i < pane->Entries().size(); ++i)
            if (pane->Entries()[i]->name == name)
                return static_cast<int>(i);
        return -1;
    }

    std::unique_ptr<CallListsPane> pane;
    std::vector<std::string> told;
};

TEST_F(CallListsPaneTest, NewListsTakeTheNextFreeName) {
    // The first list gets the plain name; the second finds it taken and gets " (1)" added.
    pane->RunCommand(FolderListPane::kNew);
    pane->RunCommand(FolderListPane::kNew);
    const std::string folder = index.dir.File("Lists");
    EXPECT_TRUE(std::filesystem::exists(folder + "/New Call List.zll"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/New Call List (1).zll"));
    std::vector<std::string> names;
    // A new list is a real file from the start: it loads successfully and holds no paths, which is
    // different from a file that cannot be read.
    EXPECT_TRUE(LoadFileList(folder + "/New Call List (1).zll", names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(told.empty());

    // Renaming: characters a list's name may not hold, and a name already taken.
    const int row = Row("New Call List (1)");
    ASSERT_GE(row, 0);
    pane->EndLabelEdit(row, QStringLiteral("Sales: March"));
    // The row is looked up again before each rename, as an edit may reorder the entries. This text
    // differs from the existing "New Call List" only in case and outer spaces, and still counts as
    // taken.
    pane->EndLabelEdit(Row("New Call List (1)"), QStringLiteral(" new call list "));
    EXPECT_EQ(told, (std::vector<std::string>{"File name error.",
                                              "There is already a query with that name."}));
    // Outer spaces are trimmed before the file is named, so the result is "Sales March.zll".
    pane->EndLabelEdit(Row("New Call List (1)"), QStringLiteral(" Sales March "));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Sales March.zll"));
    EXPECT_GE(Row("Sales March"), 0);
}

TEST_F(CallListsPaneTest, DroppingCallsOnAListFileAddsTheirPaths) {
    const std::string folder = index.dir.File("Lists");
    // The list starts with one call, so the drop can be seen to add to the file and not replace
    // it.
    ASSERT_TRUE(SaveFileList({index.dir.File("main/call00.zel")}, folder + "/Team.zll"));
    std::filesystem::create_directories(folder + "/Archive");
    // The file and folder were made behind the pane's back, so it has to read its folder again
    // before they appear as entries.
    pane->Refresh();
    QApplication::processEvents();
    ASSERT_EQ(Row("Archive"), 0);
    ASSERT_EQ(Row("Team"), 1);

    SelectRows(*all, 0, 1);
    const auto dropped = Names(*all, 0, 1);
    std::unique_ptr<QMimeData> data(all->MakeDragData());
    ASSERT_TRUE(data);
    QListWidget* list = pane->List();
    // Plays a whole drag over the centre of one row: enter, move, drop. Entering is accepted for
    // either kind of entry, as the data itself is suitable; whether the row under the pointer
    // takes calls is decided at the move and the drop, and both must agree for a true result.
    auto dropOn = [&](int row) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        // Confirms that the point really hits the wanted row; otherwise a refusal could come from
        // empty space.
        EXPECT_EQ(list->itemAt(at), list->item(row));
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
        return move.isAccepted() && drop.isAccepted();
    };
    // A saved list drags out as its file; a folder does not drag.
    pane->Select({Row("Archive")});
    EXPECT_EQ(pane->MakeDragData(), nullptr);
    pane->Select({Row("Team")});
    std::unique_ptr<QMimeData> file(pane->MakeDragData());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->urls(),
              QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(folder + "/Team.zll"))});

    EXPECT_FALSE(dropOn(Row("Archive")));  // a folder takes no calls
    ASSERT_TRUE(dropOn(Row("Team")));
    QApplication::processEvents();
    // Rows 0 and 1 give the two calls. A single message also shows that the refused drop on the
    // folder reported nothing.
    EXPECT_EQ(told, std::vector<std::string>{"Added 2 calls to list file."});

    std::vector<std::string> names;
    ASSERT_TRUE(LoadFileList(folder + "/Team.zll", names));
    std::vector<std::string> expected = {index.dir.File("main/call00.zel")};
    // Names yields only file names, so each full path is rebuilt from the folder of the index call
    // with that name. The search result is dereferenced directly, so every dropped name has to
    // exist in index.calls.
    for (const std::string& name : dropped)
        expected.push_back(NormalisePath(
            index.dir.File((std::find_if(index.calls.begin(), index.calls.end(),
                                         [&](const ListCall& call) { return call.name == name; }))
                               ->folder +
                           "/" + name)));
    // The order within the file is part of the check, so the expected paths are put through the
    // same sorting before they are compared.
    EXPECT_EQ(names, SortedFileNames(expected));
}

}  // namespace
