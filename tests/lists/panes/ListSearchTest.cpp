/*
 * Presses the search keys on a list view and answers the modal search dialog from a driver, then
 * checks the calls that remain and the messages shown. Each answer has to be queued before its key
 * press, because the press does not return until the dialog has closed. A successful search
 * shrinks the list for the steps that follow, so the order within a test matters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "lists/ZelDBListModel.h"
#include "lists/dialogs/CSearchDlg.h"
#include "lists/panes/ZelDBListView.h"
#include "tests/lists/ListFixtures.h"
#include "tests/security/ModalDriver.h"
#include "tests/support/TestApplication.h"
#include "ui/CommandIds.h"

namespace {

class ListSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two calls get the same word in different case, and the list is built only after the
        // index holds them.
        index.Query("UPDATE [calls] SET [comment]='Ask Smith' WHERE [file_name]='call01.zel'");
        index.Query("UPDATE [calls] SET [comment]='SMITH' WHERE [file_name]='call02.zel'");
        config.Load();
        view = std::make_unique<ZelDBListView>(index.MakeList().release(), &config);
        view->show();
        view->Setup("United States", "89");
        ASSERT_TRUE(WaitForView(*view->Model()));
        view->setFocus();
    }
    // The next search dialog is answered with this entry and text.
    void Answer(int mode, const QString& text) {
        // Mode and text are captured by value because the lambda runs after Answer has returned. A
        // failed ASSERT leaves only the lambda, not the test.
        driver.Then([mode, text](QWidget* modal) {
            auto* dialog = qobject_cast<CSearchDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->Mode(), 3);  // "All" first
            EXPECT_EQ(dialog->TextEdit()->maxLength(), 1024);
            dialog->SearchIn()->setCurrentIndex(mode);
            dialog->TextEdit()->setText(text);
            dialog->accept();
        });
    }

    QApplication& app = TestApplication();
    ListIndex index;
    XMLAppConfig config;
    std::unique_ptr<ZelDBListView> view;
    ModalDriver driver;
};

// Ctrl+F and F3 ask for a text: a match crops the list to the matching calls; no match says so
// and leaves the list as it was.
TEST_F(ListSearchTest, KeysSearchTheListAndCropOrSayNotFound) {
    Answer(2, QStringLiteral("nobody"));
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    // The driver collects message texts over the whole test, so a size still at 1 later on means
    // that no further message appeared.
    EXPECT_EQ(driver.texts, QStringList{QStringLiteral("The specified text was not found.")});
    EXPECT_EQ(view->Document()->GetCallCount(), 28);

    Answer(2, QStringLiteral("smith"));
    QTest::keyClick(view.get(), Qt::Key_F3);
    ASSERT_TRUE(WaitForView(*view->Model()));
    // "smith" matches both "Ask Smith" and "SMITH", so the search ignores case and finds the word
    // inside a longer comment.
    EXPECT_EQ(view->Document()->GetCallCount(), 2);
    EXPECT_EQ(view->Model()->rowCount(), 2);
    EXPECT_EQ(driver.texts.size(), 1);

    // A blank text searches nothing.
    Answer(2, QStringLiteral("   "));
    QTest::keyClick(view.get(), Qt::Key_F3);
    EXPECT_EQ(view->Document()->GetCallCount(), 2);
    EXPECT_EQ(driver.texts.size(), 1);
}

TEST_F(ListSearchTest, SearchIsOfferedOnlyForAListWithCalls) {
    EXPECT_TRUE(view->IsCommandEnabled(Command::Search));
    auto* empty = new CSonnexDoc(index.cache);
    empty->CreateCallsList(true);
    // This view is local and is destroyed at the end of the test, before the fixture's
    // configuration that it points to.
    ZelDBListView emptyView(empty, &config);
    emptyView.Setup("United States", "89");
    ASSERT_TRUE(WaitForView(*emptyView.Model()));
    EXPECT_FALSE(emptyView.IsCommandEnabled(Command::Search));
}

}  // namespace
