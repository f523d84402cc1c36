/*
 * Drives the query dialog through its named child widgets and checks the filter it yields. A test
 * builds a QueryDlg from a ZelFilterConfig and a list of watched folders, works its controls, then
 * accepts it without exec(), so no modal loop runs and the outcome stays readable in result(). The
 * fixture's driver gathers the texts of the message boxes, which is how refusals are told apart.
 * Lambdas stand in for the folder and save choosers.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "lists/dialogs/QueryDlg.h"
#include "tests/security/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"

namespace {

class QueryDlgTest : public ::testing::Test {
protected:
    QueryDlgTest() {
        MainLog()->SetFolder(dir.path());
        // "rec" and "Rec" differ only in case, so the tests need a file system that tells the two
        // apart. "rec/sales" is there so that "rec/sales/../" can be resolved back to "rec".
        for (const char* folder : {"rec", "rec/sales", "Rec"})
            std::filesystem::create_directories(dir.File(folder));
        filter.folders = {dir.File("rec")};
    }
    // Looks a control up by type and object name at any depth below the dialog. A wrong name or
    // type records a failure that names the child, but the test goes on and the caller gets the
    // null.
    template <typename T>
    T* Child(QueryDlg& dialog, const char* name) {
        T* child = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QStringList Folders(QueryDlg& dialog) {
        QStringList folders;
        auto* list = Child<QListWidget>(dialog, "Folders");
        for (int row = 0; row < list->count(); ++row)
            folders << list->item(row)->text();
        return folders;
    }
    // Picks the entry by its data and not by its row, since the two differ: "Date range" has type
    // 10 but stands in row 9. The type must be one the combo offers, because findData() gives -1
    // otherwise and the combo would be left with no selection.
    void SetTimeFrame(QueryDlg& dialog, int type, QDate from, QDate to) {
        auto* combo = Child<QComboBox>(dialog, "TimeFrame");
        combo->setCurrentIndex(combo->findData(type));
        Child<QDateEdit>(dialog, "From")->setDate(from);
        Child<QDateEdit>(dialog, "To")->setDate(to);
    }

    QApplication& app = TestApplication();
    TempDir dir;
    ZelFilterConfig filter;
    ModalDriver driver;
};

// A new query starts in the watched folders with subfolders; without any the log says so.
TEST_F(QueryDlgTest, OpensInTheWatchedFoldersWhenTheFilterHasNone) {
    QueryDlg dialog(ZelFilterConfig(), {dir.File("rec/"), dir.File("Rec")});
    EXPECT_EQ(Folders(dialog), (QStringList{QString::fromStdString(dir.File("rec")),
                                            QString::fromStdString(dir.File("Rec"))}));
    EXPECT_TRUE(Child<QCheckBox>(dialog, "Recursive")->isChecked());
    EXPECT_FALSE(Child<QPushButton>(dialog, "Remove")->isEnabled());
    // Partly checked is the state for a mark that does not matter; it becomes -1 in the filter,
    // next to 1 for checked and 0 for unchecked.
    EXPECT_EQ(Child<QCheckBox>(dialog, "Important")->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(Child<QComboBox>(dialog, "TimeFrame")->currentData().toInt(), 0);

    // Neither the filter nor the watched list gives a folder here, so the list stays empty and the
    // warning is looked for in the log file, in the folder the fixture's constructor set.
    QueryDlg none(ZelFilterConfig(), {});
    EXPECT_TRUE(Folders(none).isEmpty());
    EXPECT_NE(ReadWholeFile(MainLog()->GetCurrentPath())
                  .find("CFileView - ### WARNING ### No folders in user config!\n"),
              std::string::npos);
}

// The time combo's entries in order, and which date pickers each shows.
TEST_F(QueryDlgTest, TimeFrameEntriesShowTheirPickers) {
    QueryDlg dialog(filter, {});
    // isVisible() is false for the children of a hidden dialog, so the pickers can be checked only
    // once it is shown.
    dialog.show();
    auto* combo = Child<QComboBox>(dialog, "TimeFrame");
    const struct {
        const char* text;
        int type;
        bool from;
        bool to;
    } entries[] = {{" ", 0, false, false},
                   {"In the last hour", 1, false, false},
                   {"Today", 2, false, false},
                   {"Yesterday", 3, false, false},
                   {"This Week", 4, false, false},
                   {"Last Week", 5, false, false},
                   {"This Month", 6, false, false},
                   {"Last Month", 7, false, false},
                   {"On a Specific Day", 13, true, false},
                   {"Date range", 10, true, true}};
    // Stops here on a different count, since the loop below uses the combo's row as the index into
    // the table.
    ASSERT_EQ(combo->count(), 10);
    for (int i = 0; i < 10; ++i) {
        combo->setCurrentIndex(i);
        EXPECT_EQ(combo->currentText().toStdString(), entries[i].text);
        EXPECT_EQ(combo->currentData().toInt(), entries[i].type);
        EXPECT_EQ(Child<QDateEdit>(dialog, "From")->isVisible(), entries[i].from) << i;
        EXPECT_EQ(Child<QDateEdit>(dialog, "To")->isVisible(), entries[i].to) << i;
    }
}

// Dates must be in order (equal is fine) and a query needs folders; refusals keep the dialog.
TEST_F(QueryDlgTest, RefusesReversedDatesAndMissingFolders) {
    const QDate day(2024, 3, 10);
    const struct {
        const char* what;
        QDate from;
        QDate to;
        bool clearFolders;
        const char* message;  // none: accepted
    } cases[] = {
        {"equal dates", day, day, false, nullptr},
        {"in order", day, day.addDays(5), false, nullptr},
        {"reversed", day.addDays(1), day, false, "Dates are not in correct order."},
        {"no folders", day, day, true, "You must provide source folders for the search."},
    };
    for (const auto& c : cases) {
        // A dialog starts with result() at Rejected, so with a new one for each case a refused
        // accept() leaves exactly that value.
        QueryDlg dialog(filter, {});
        SetTimeFrame(dialog, 10, c.from, c.to);
        if (c.clearFolders)
            Child<QListWidget>(dialog, "Folders")->clear();
        // The driver belongs to the fixture and keeps its texts between cases; without this an
        // earlier refusal would count against the next case.
        driver.texts.clear();
        dialog.accept();
        EXPECT_EQ(dialog.result(), c.message ? QDialog::Rejected : QDialog::Accepted) << c.what;
        EXPECT_EQ(driver.texts,
                  c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList())
            << c.what;
        if (!c.message) {
            // Both ends are stored as the local start of their day. For "in order" the dates run
            // from 10 to 15 March, and timeFrameTo is the first second of the 15th, not its end.
            EXPECT_EQ(dialog.Filter().timeFrameFrom, c.from.startOfDay().toSecsSinceEpoch());
            EXPECT_EQ(dialog.Filter().timeFrameTo, c.to.startOfDay().toSecsSinceEpoch());
        }
    }
}

// The same folder is refused however it is written; a folder whose name differs in letter
// case is another folder here.
TEST_F(QueryDlgTest, AddsEachFolderOnce) {
    QueryDlg dialog(filter, {});
    dialog.SetFolderChooser([this](const std::vector<std::string>&, QWidget*) {
        return QString::fromStdString(dir.File("rec/sales/../"));
    });
    EXPECT_FALSE(dialog.AddFolder(QString::fromStdString(dir.File("rec/"))));
    EXPECT_EQ(driver.texts, QStringList{"This folder is already included in the query."});
    EXPECT_TRUE(dialog.AddFolder(QString::fromStdString(dir.File("Rec"))));
    Child<QPushButton>(dialog, "Add")->click();  // the chooser's answer is "rec" again
    // One box came from AddFolder() and one from the click, so both ways of adding share the check
    // for duplicates.
    EXPECT_EQ(driver.texts.size(), 2);
    EXPECT_EQ(Folders(dialog), (QStringList{QString::fromStdString(dir.File("rec")),
                                            QString::fromStdString(dir.File("Rec"))}));

    auto* list = Child<QListWidget>(dialog, "Folders");
    list->setCurrentRow(0);
    ASSERT_TRUE(Child<QPushButton>(dialog, "Remove")->isEnabled());
    Child<QPushButton>(dialog, "Remove")->click();
    EXPECT_EQ(Folders(dialog), QStringList{QString::fromStdString(dir.File("Rec"))});
}

// What the controls make of a filter, and that an opened filter shows its values.
TEST_F(QueryDlgTest, ControlsBecomeTheFilter) {
    // Values the controls are expected to show, replace or pass through: the old caller mask and
    // the exact extension must give way to what is typed, while silenced, hasComment and the time
    // frame are left alone and must come back unchanged.
    filter.callerIdMask = "old mask";
    filter.exactExtensions = {"201"};
    filter.callDirection = ZelFilterConfig::kOutgoing;
    filter.important = 1;
    filter.silenced = 0;
    filter.hasComment = 1;
    filter.timeFrameType = 13;
    filter.timeFrameFrom = QDate(2024, 5, 2).startOfDay().toSecsSinceEpoch();
    QueryDlg dialog(filter, {});
    EXPECT_EQ(Child<QComboBox>(dialog, "Direction")->currentText(), QStringLiteral("Outgoing"));
    EXPECT_EQ(Child<QComboBox>(dialog, "TimeFrame")->currentData().toInt(), 13);
    EXPECT_EQ(Child<QDateEdit>(dialog, "From")->date(), QDate(2024, 5, 2));
    EXPECT_EQ(Child<QCheckBox>(dialog, "Important")->checkState(), Qt::Checked);
    EXPECT_EQ(Child<QCheckBox>(dialog, "Silenced")->checkState(), Qt::Unchecked);
    // This filter has a folder, so its own recursive value is shown. The first test opens one
    // without folders and finds the box ticked.
    EXPECT_FALSE(Child<QCheckBox>(dialog, "Recursive")->isChecked());

    Child<QLineEdit>(dialog, "FileName")->setText(QStringLiteral("call*"));
    Child<QLineEdit>(dialog, "CallerId")->setText(QStringLiteral("212*"));
    Child<QLineEdit>(dialog, "Extension")->setText(QStringLiteral("2?1"));
    Child<QComboBox>(dialog, "Direction")->setCurrentIndex(1);
    Child<QCheckBox>(dialog, "Recursive")->setChecked(true);
    Child<QCheckBox>(dialog, "Encrypted")->setCheckState(Qt::Checked);
    Child<QCheckBox>(dialog, "Important")->setCheckState(Qt::PartiallyChecked);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const ZelFilterConfig& result = dialog.Filter();
    EXPECT_EQ(result.folders, std::vector<std::string>{dir.File("rec")});
    EXPECT_TRUE(result.recursive);
    EXPECT_EQ(result.fileMask, "call*.zel");
    EXPECT_EQ(result.callerIdMatch, "212*");
    // The typed caller goes into callerIdMatch, and the mask the filter came with may not stay
    // behind beside it; the same holds for exactExtensions beside extensionMask.
    EXPECT_EQ(result.callerIdMask, "");
    EXPECT_EQ(result.extensionMask, "2?1");
    EXPECT_TRUE(result.exactExtensions.empty());
    EXPECT_EQ(result.callDirection, ZelFilterConfig::kIncoming);
    EXPECT_EQ(result.timeFrameType, 13);
    EXPECT_EQ(result.timeFrameFrom, QDate(2024, 5, 2).startOfDay().toSecsSinceEpoch());
    EXPECT_EQ(result.important, -1);
    EXPECT_EQ(result.encrypted, 1);
    EXPECT_EQ(result.silenced, 0);
    EXPECT_EQ(result.hasComment, 1);
}

// The field stands before a fixed ".zel": a name is found typed with it or without it, and a
// saved mask shows without it.
TEST_F(QueryDlgTest, TheFileNameMatchesWithOrWithoutItsZelExtension) {
    // The extension is looked for at the end of the name without regard to case: "Call1.ZEL" is
    // left as typed and shown as "Call1", while "call.zel.bak" does not end in it and gets ".zel"
    // added. Spaces around the name are dropped.
    const struct {
        const char* typed;
        std::string mask;   // what the filter looks for
        const char* shown;  // what the field shows when the query is opened again
    } cases[] = {
        {"call1", "call1.zel", "call1"},
        {"call1.zel", "call1.zel", "call1"},
        {"Call1.ZEL", "Call1.ZEL", "Call1"},
        {"call*", "call*.zel", "call*"},
        {" call2 ", "call2.zel", "call2"},
        {"", "", ""},
        {"call.zel.bak", "call.zel.bak.zel", "call.zel.bak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QueryDlg dialog(filter, {});
        Child<QLineEdit>(dialog, "FileName")->setText(QString::fromUtf8(c.typed));
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Filter().fileMask, c.mask);
        QueryDlg again(dialog.Filter(), {});
        EXPECT_EQ(Child<QLineEdit>(again, "FileName")->text(), QString::fromUtf8(c.shown));
    }
}

// The dialog is titled for what it does, and Enter confirms it wherever the focus is, also on
// a button just clicked: Add... and Save As... do not run again.
TEST_F(QueryDlgTest, IsTitledQueryAndEnterConfirmsIt) {
    for (const char* used : {"Add", "SaveAs"}) {
        SCOPED_TRACE(used);
        QueryDlg dialog(filter, {});
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Query"));
        int asked = 0;
        // A null answer stands for a cancelled chooser. Both choosers count into the same
        // variable, so it shows how often either button ran.
        dialog.SetFolderChooser([&asked](const std::vector<std::string>&, QWidget*) {
            ++asked;
            return QString();
        });
        dialog.SetSavePathChooser([&asked](const QString&, QWidget*) {
            ++asked;
            return QString();
        });
        dialog.show();
        dialog.activateWindow();
        // Focus is given only within an active window, so without this wait focusWidget() could be
        // null below.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        auto* button = Child<QPushButton>(dialog, used);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(asked, 1);
        button->setFocus(Qt::MouseFocusReason);  // where the click leaves it
        ASSERT_EQ(QApplication::focusWidget(), button);
        // Qt makes push buttons in a dialog auto-default, so Return on the focused one would
        // normally press it; asked staying at 1 together with Accepted shows that the dialog took
        // the key instead.
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(asked, 1) << "Enter pressed the button again";
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// "Save As..." writes the query into the "Shortcuts" folder (made when missing), says where,
// and keeps the dialog open; a failed save says so.
TEST_F(QueryDlgTest, SaveAsWritesAQueryFileAndTellsItsFolder) {
    const std::string shortcuts = NormalisePath(GetConfigurationFolder() + "/Shortcuts");
    std::filesystem::remove_all(shortcuts);
    QueryDlg dialog(filter, {});
    dialog.show();
    QSignalSpy saved(&dialog, &QueryDlg::querySaved);
    QString offered;
    QString answer = QString::fromStdString(shortcuts + "/Sales today");
    // answer is captured by reference, so the assignment further down changes what the second save
    // gets.
    dialog.SetSavePathChooser([&](const QString& folder, QWidget*) {
        offered = folder;
        return answer;
    });
    Child<QComboBox>(dialog, "Direction")->setCurrentIndex(2);
    Child<QPushButton>(dialog, "SaveAs")->click();
    EXPECT_EQ(offered.toStdString(), shortcuts);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.front().front().toString().toStdString(), shortcuts);
    ZelFilterConfig loaded;
    ASSERT_TRUE(loaded.Load(shortcuts + "/Sales today.xml"));
    EXPECT_EQ(loaded.callDirection, ZelFilterConfig::kOutgoing);
    EXPECT_EQ(loaded.folders, std::vector<std::string>{dir.File("rec")});
    EXPECT_TRUE(dialog.isVisible());

    // The folder "missing" does not exist, so the file cannot be written; the count of signals
    // stays at 1 and the driver gets the message instead.
    answer = QString::fromStdString(dir.File("missing/q.xml"));
    Child<QPushButton>(dialog, "SaveAs")->click();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(driver.texts, QStringList{"An error occurred while saving the query."});
}

// A saved query's time frame that the combo does not offer ("since January") survives the
// dialog until another is picked.
TEST_F(QueryDlgTest, KeepsATimeFrameTheComboDoesNotOffer) {
    // The combo has no entry for type 9, so it falls back to type 0, and reading the type from the
    // combo on accept would lose the 9.
    filter.timeFrameType = 9;
    for (const bool touched : {false, true}) {
        QueryDlg dialog(filter, {});
        auto* combo = Child<QComboBox>(dialog, "TimeFrame");
        EXPECT_EQ(combo->currentData().toInt(), 0);
        if (touched)
            combo->setCurrentIndex(combo->findData(2));
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Filter().timeFrameType, touched ? 2 : 9);
    }
}

}  // namespace
