/*
 * Checks the settings sheet by driving its real widgets over settings files in a temporary folder.
 * Each test gets a fixture that writes and loads a small global file, opens sheets over it and
 * answers the folder picker from a variable. The tests then click, accept or reject, and load the
 * file into a separate XMLSettings, so what they compare is what reached the disk and not what the
 * sheet still holds in memory. Library settings live in the global file, export settings in the
 * user's own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "core/QmLogger.h"
#include "settings/XMLSettings.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"
#include "ui/PhoneNumbersPPage.h"
#include "ui/SettingsPropSheet.h"
#include "ui/WavExportSettingsPPage.h"

namespace {

class SettingsSheetTest : public ::testing::Test {
protected:
    // The starting values are chosen to be told apart from defaults: scanning is off, the delay is
    // 120, and "Other" belongs to no page, so a save that rewrote the file from the pages alone
    // would lose it.
    void SetUp() override {
        MainLog()->SetFolder(dir.path());
        path = dir.File("global.xml");
        WriteWholeFile(path,
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?><Cache><Folders>"
                       "<Folder>/rec/a</Folder><Folder>/rec/b</Folder></Folders>"
                       "<PollingScan>false</PollingScan><PollingDelay>120</PollingDelay>"
                       "</Cache><Other>kept</Other>");
        settings.Load(path);
        configPath = dir.File("Config.xml");
        userConfig.Load(configPath);
    }

    // Opens a sheet over the two loaded settings objects. The picker captures the fixture, so a
    // sheet must not outlive it; the tests keep theirs in local variables. The picker reads
    // "picked" at the time of the click, which lets a test change the answer while the sheet is
    // open.
    std::unique_ptr<SettingsPropSheet> Sheet(bool manageFolders = true) {
        SettingsPropSheet::Options options;
        options.manageFolders = manageFolders;
        options.folderPicker = [this](QWidget*) {
            ++picks;
            return picked;
        };
        auto sheet = std::make_unique<SettingsPropSheet>(settings, userConfig, options);
        sheet->show();
        return sheet;
    }

    static QStringList Texts(const QListWidget& list) {
        QStringList texts;
        for (int row = 0; row < list.count(); ++row)
            texts << list.item(row)->text();
        return texts;
    }

    // Declared first so that the application exists before any widget is made, as Qt requires.
    QApplication& app = TestApplication();
    TempDir dir;
    std::string path;
    XMLSettings settings;
    std::string configPath;
    XMLSettings userConfig;
    // The picker's next answer; empty stands for a cancelled dialog.
    QString picked;
    int picks = 0;  // times the folder picker was shown
};

TEST_F(SettingsSheetTest, TheLibraryPageIsOfferedOnlyToThoseWhoManageFolders) {
    auto sheet = Sheet(false);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(sheet->Pages()->count(), 2);
    EXPECT_EQ(sheet->LibraryPage(), nullptr);
    // The same variable takes the second sheet, so the first one is destroyed only after its
    // successor is built.
    sheet = Sheet(true);
    ASSERT_EQ(sheet->Pages()->count(), 3);
    // The numbering plan, then export, then the library.
    EXPECT_EQ(sheet->Pages()->widget(0), sheet->PhoneNumbersPage());
    EXPECT_EQ(sheet->Pages()->tabText(0), QStringLiteral("Numbering Plan"));
    EXPECT_EQ(sheet->Pages()->widget(1), sheet->ExportPage());
    EXPECT_EQ(sheet->Pages()->tabText(1), QStringLiteral("Export"));
    EXPECT_EQ(sheet->Pages()->widget(2), sheet->LibraryPage());
}

TEST_F(SettingsSheetTest, FoldersAreAddedOnceRemovedAndWrittenInListOrderOnOk) {
    auto sheet = Sheet();
    SettingsLibraryPPage& page = *sheet->LibraryPage();
    EXPECT_EQ(Texts(*page.Folders()), (QStringList{"/rec/a", "/rec/b"}));
    EXPECT_FALSE(page.PollingBox()->isChecked());
    EXPECT_EQ(page.DelayField()->value(), 120);
    EXPECT_FALSE(page.DelayField()->isEnabled());  // no periodic scan
    EXPECT_FALSE(page.RemoveButton()->isEnabled());

    // A folder already listed is only selected; a new one goes to the end.
    picked = "/rec/b";
    QTest::mouseClick(page.AddButton(), Qt::LeftButton);
    EXPECT_EQ(page.Folders()->count(), 2);
    ASSERT_NE(page.Folders()->currentItem(), nullptr);
    EXPECT_EQ(page.Folders()->currentItem()->text(), QStringLiteral("/rec/b"));
    picked = "/rec/c d";
    QTest::mouseClick(page.AddButton(), Qt::LeftButton);
    EXPECT_EQ(Texts(*page.Folders()), (QStringList{"/rec/a", "/rec/b", "/rec/c d"}));
    picked.clear();  // cancelled
    QTest::mouseClick(page.AddButton(), Qt::LeftButton);
    EXPECT_EQ(page.Folders()->count(), 3);

    // Row 0 is "/rec/a", so removing it must leave the other two in their order.
    page.Folders()->setCurrentRow(0);
    ASSERT_TRUE(page.RemoveButton()->isEnabled());
    QTest::mouseClick(page.RemoveButton(), Qt::LeftButton);
    EXPECT_EQ(Texts(*page.Folders()), (QStringList{"/rec/b", "/rec/c d"}));

    // One click turns the scan on, since the file had it off. A check box reacts only on its
    // indicator and label, so a click at the centre of a wide one could miss.
    QTest::mouseClick(page.PollingBox(), Qt::LeftButton, {},
                      QPoint(8, page.PollingBox()->height() / 2));  // on the box itself
    EXPECT_TRUE(page.DelayField()->isEnabled());
    page.DelayField()->setValue(5000);  // the field keeps to its range
    EXPECT_EQ(page.DelayField()->value(), SettingsLibraryPPage::kMaxDelay);

    // The spy has to be connected before accept(), or the signal would be gone by the time it is
    // counted.
    QSignalSpy changed(sheet.get(), &SettingsPropSheet::libraryChanged);
    sheet->accept();
    EXPECT_TRUE(sheet->Saved());
    EXPECT_EQ(changed.size(), 1);

    // The fallbacks passed below (false and 0) differ from the expected values, so a key missing
    // from the file fails the test instead of passing by default.
    XMLSettings reread;
    reread.Load(path);
    EXPECT_EQ(reread.GetList("Cache.Folders", "Folder"),
              (std::vector<std::string>{"/rec/b", "/rec/c d"}));
    EXPECT_TRUE(reread.GetBool("Cache.PollingScan", false));
    // The 5000 typed above arrives as 3600, the field's upper limit.
    EXPECT_EQ(reread.GetInt("Cache.PollingDelay", 0), 3600);
    EXPECT_EQ(reread.GetString("Other"), "kept");
}

// Enter confirms the sheet wherever the focus is, also on the button just used to add a folder:
// it must not open the folder picker once more.
TEST_F(SettingsSheetTest, EnterConfirmsTheSheetEvenRightAfterAdd) {
    auto sheet = Sheet();
    // Qt reports a focus widget only for the active window, so the focus check below depends on
    // this wait.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    // A widget on a tab that is not current cannot take the focus, so the library page must be in
    // front first.
    sheet->Pages()->setCurrentWidget(sheet->LibraryPage());
    SettingsLibraryPPage& page = *sheet->LibraryPage();
    picked = "/rec/c";
    QTest::mouseClick(page.AddButton(), Qt::LeftButton);
    ASSERT_EQ(picks, 1);
    page.AddButton()->setFocus(Qt::MouseFocusReason);  // where the click leaves it
    ASSERT_EQ(QApplication::focusWidget(), page.AddButton());
    // Push buttons in a QDialog are auto-default, so by default a focused one would be pressed by
    // Enter. The picker count staying at 1 shows that this does not happen here.
    QTest::keyClick(page.AddButton(), Qt::Key_Return);
    EXPECT_EQ(picks, 1) << "Enter pressed Add... again";
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(sheet->Saved());
    XMLSettings reread;
    reread.Load(path);
    EXPECT_EQ(reread.GetList("Cache.Folders", "Folder"),
              (std::vector<std::string>{"/rec/a", "/rec/b", "/rec/c"}));
}

TEST_F(SettingsSheetTest, CancelWritesNothingAndUnreadableValuesShowTheirDefaults) {
    {
        // The block ends this sheet before the settings are loaded anew for the second half.
        auto sheet = Sheet();
        picked = "/rec/new";
        QTest::mouseClick(sheet->LibraryPage()->AddButton(), Qt::LeftButton);
        sheet->reject();
    }
    XMLSettings reread;
    reread.Load(path);
    // Still the two folders from SetUp; "/rec/new" was in the list only.
    EXPECT_EQ(reread.GetList("Cache.Folders", "Folder").size(), 2u);

    // Here the folders and the scan flag are absent and the delay is no number, so the page must
    // show an empty list, the scan on and 30.
    WriteWholeFile(path, "<Cache><PollingDelay>abc</PollingDelay></Cache>");
    settings.Load(path);
    auto sheet = Sheet();
    EXPECT_EQ(sheet->LibraryPage()->Folders()->count(), 0);
    EXPECT_TRUE(sheet->LibraryPage()->PollingBox()->isChecked());
    EXPECT_EQ(sheet->LibraryPage()->DelayField()->value(), 30);
}

// The export page shows the saved values (values it does not know as "GSM610" and the hidden
// "Report"), enables the report forms only with the file list, and writes the user's
// configuration on OK.
TEST_F(SettingsSheetTest, TheExportPageShowsAndWritesTheExportSettings) {
    // "saved" is the XML placed inside WavExport; "codec" and "form" are the captions of the
    // buttons expected to be checked.
    struct Case {
        const char* saved;
        const char* codec;
        bool generate;
        const char* form;
    };
    // In turn: nothing saved, lower-case values, unknown values with the report off, and a missing
    // report flag, which counts as on.
    const Case cases[] = {
        {"", "GSM610", true, "Plain Text"},
        {"<Codec>adpcm</Codec><GenerateReport>true</GenerateReport><ReportFormat>csv</"
         "ReportFormat>",
         "ADPCM", true, "Comma Delimited"},
        {"<Codec>mp3</Codec><GenerateReport>false</GenerateReport><ReportFormat>CRYSTAL"
         "</ReportFormat>",
         "GSM610", false, "Report"},
        {"<Codec>PCM</Codec><ReportFormat>pdf</ReportFormat>", "PCM", true, "Report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        WriteWholeFile(configPath, std::string("<WavExport>") + c.saved + "</WavExport>");
        userConfig.Load(configPath);
        auto sheet = Sheet(false);
        WavExportSettingsPPage& page = *sheet->ExportPage();
        // All three buttons are compared, so a second checked button fails as surely as a wrong
        // one.
        for (QRadioButton* button : {page.PcmButton(), page.AdpcmButton(), page.GsmButton()})
            EXPECT_EQ(button->isChecked(), button->text() == QLatin1String(c.codec));
        EXPECT_EQ(page.GenerateReportBox()->isChecked(), c.generate);
        for (QRadioButton* button : {page.TextButton(), page.CsvButton(), page.ReportButton()}) {
            // The choice is kept even when the forms are disabled: the third case expects "Report"
            // checked but not enabled.
            EXPECT_EQ(button->isChecked(), button->text() == QLatin1String(c.form));
            EXPECT_EQ(button->isEnabled(), c.generate);
        }
        EXPECT_FALSE(page.ReportButton()->isVisible());
    }

    // The loop leaves its last case loaded, PCM with an unknown form, so picking ADPCM and CSV
    // changes both values.
    auto sheet = Sheet(false);
    WavExportSettingsPPage& page = *sheet->ExportPage();
    page.AdpcmButton()->click();
    page.GenerateReportBox()->setChecked(true);
    EXPECT_TRUE(page.CsvButton()->isEnabled());
    page.CsvButton()->click();
    sheet->accept();
    EXPECT_TRUE(sheet->Saved());
    XMLSettings reread;
    reread.Load(configPath);
    EXPECT_EQ(reread.GetString("WavExport.Codec"), "ADPCM");
    EXPECT_TRUE(reread.GetBool("WavExport.GenerateReport", false));
    // The file holds the short value, not the caption "Comma Delimited".
    EXPECT_EQ(reread.GetString("WavExport.ReportFormat"), "CSV");

    sheet = Sheet(false);
    sheet->ExportPage()->PcmButton()->click();
    sheet->reject();  // Cancel writes nothing
    reread.Load(configPath);
    EXPECT_EQ(reread.GetString("WavExport.Codec"), "ADPCM");
}

}  // namespace
