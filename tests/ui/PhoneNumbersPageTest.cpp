/*
 * Works the numbering page of the settings sheet through its widgets and checks what it shows,
 * what it lets the user edit and what it stores. Each test hands Sheet() a piece of XML, which is
 * written to a file, loaded and shown in a new sheet. The test then changes widgets and calls
 * accept(). What was saved is judged by loading the file into a fresh XMLSettings, so values held
 * only in memory cannot pass for stored ones.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "core/QmLogger.h"
#include "settings/XMLSettings.h"
#include "tests/security/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "ui/PhoneNumbersPPage.h"
#include "ui/SettingsPropSheet.h"

namespace {

class PhoneNumbersPageTest : public ::testing::Test {
protected:
    // Only settles the path: the file itself does not exist until Sheet() writes it.
    void SetUp() override {
        MainLog()->SetFolder(dir.path());
        path = dir.File("global.xml");
    }

    // The settings have to be loaded before the sheet is built, as the page shows their values
    // from the start. The sheet is shown because the tests later use isVisible() to tell whether
    // accept() closed it.
    std::unique_ptr<SettingsPropSheet> Sheet(const std::string& xml) {
        WriteWholeFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + xml);
        settings.Load(path);
        userConfig.Load(dir.File("Config.xml"));
        auto sheet =
            std::make_unique<SettingsPropSheet>(settings, userConfig, SettingsPropSheet::Options{});
        sheet->show();
        return sheet;
    }
    // Lists the boxes in the same order as Editable(), so that both results can be read position
    // by position: long distance, international, local digits, caller ID.
    static QStringList Boxes(const PhoneNumbersPPage& page) {
        return {page.LongDistanceEdit()->text(), page.InternationalEdit()->text(),
                page.LocalDigitsEdit()->text(), page.CallerIdEdit()->text()};
    }
    static QList<bool> Editable(const PhoneNumbersPPage& page) {
        return {page.LongDistanceEdit()->isEnabled(), page.InternationalEdit()->isEnabled(),
                page.LocalDigitsEdit()->isEnabled(), page.CallerIdEdit()->isEnabled()};
    }
    // The name has to match an entry exactly. For an unknown one findText gives -1, which would
    // leave the box without a choice.
    static void Choose(PhoneNumbersPPage& page, const char* country) {
        page.CountryBox()->setCurrentIndex(page.CountryBox()->findText(QLatin1String(country)));
    }

    QApplication& app = TestApplication();
    TempDir dir;
    std::string path;
    XMLSettings settings;
    XMLSettings userConfig;
};

TEST_F(PhoneNumbersPageTest, CountriesBringTheirNumbersAndDecideWhatMayBeEdited) {
    // The saved country is neither complete nor in the right case, yet it selects "United
    // Kingdom". The saved local length of 12 does not appear: the box shows the country's own 10.
    auto sheet = Sheet(
        "<DialingPlan><Country>united k</Country><LocalCallLength>12</LocalCallLength>"
        "<DialoutPrefix>9</DialoutPrefix><IgnoreCallDirPrefix>true</IgnoreCallDirPrefix>"
        "</DialingPlan>");
    PhoneNumbersPPage& page = *sheet->PhoneNumbersPage();
    QStringList items;
    // Text and item data are joined, so one comparison covers the entries, their data and their
    // order.
    for (int row = 0; row < page.CountryBox()->count(); ++row)
        items << page.CountryBox()->itemText(row) + ':' +
                     QString::number(page.CountryBox()->itemData(row).toInt());
    EXPECT_EQ(items, (QStringList{"(custom):352", "Canada:349", "Guatemala:350",
                                  "United Kingdom:351", "United States:348"}));
    EXPECT_EQ(page.CountryBox()->currentText(), QStringLiteral("United Kingdom"));
    EXPECT_EQ(Boxes(page), (QStringList{"", "00", "10", "10"}));
    // For this country only the local digits may be changed.
    EXPECT_EQ(Editable(page), (QList<bool>{false, false, true, false}));
    EXPECT_TRUE(page.UsesPrefixBox()->isChecked());
    EXPECT_TRUE(page.PrefixEdit()->isEnabled());
    EXPECT_EQ(page.PrefixEdit()->text(), QStringLiteral("9"));
    EXPECT_TRUE(page.IgnoreHintBox()->isChecked());
    EXPECT_FALSE(page.RebuildBox()->isChecked());

    // Changing to "(custom)" keeps what the boxes hold, the typed 11 included, and opens all four
    // for editing. Changing to Guatemala then replaces the 11 with that country's 8.
    page.LocalDigitsEdit()->setText(QStringLiteral("11"));
    Choose(page, "(custom)");
    EXPECT_EQ(Boxes(page), (QStringList{"", "00", "11", "10"}));
    EXPECT_EQ(Editable(page), (QList<bool>{true, true, true, true}));
    Choose(page, "Guatemala");
    EXPECT_EQ(Boxes(page), (QStringList{"", "00", "8", "8"}));
    EXPECT_EQ(Editable(page), (QList<bool>{false, false, false, false}));
    Choose(page, "United States");
    EXPECT_EQ(Boxes(page), (QStringList{"1", "011", "7-10", "10"}));
    EXPECT_EQ(Editable(page), (QList<bool>{false, false, false, false}));

    // Typing keeps to each box's characters.
    page.UsesPrefixBox()->setChecked(false);
    EXPECT_FALSE(page.PrefixEdit()->isEnabled());
    page.UsesPrefixBox()->setChecked(true);
    page.PrefixEdit()->clear();
    // Keys arrive one at a time, so each refused character is dropped by itself: the letter and
    // the space go, and "9,8-" remains.
    QTest::keyClicks(page.PrefixEdit(), QStringLiteral("9a,8 -"));
    EXPECT_EQ(page.PrefixEdit()->text(), QStringLiteral("9,8-"));
    Choose(page, "(custom)");
    page.CallerIdEdit()->clear();
    // Unlike the prefix box, this one refuses the comma as well as the letter.
    QTest::keyClicks(page.CallerIdEdit(), QStringLiteral("7,-9x"));
    EXPECT_EQ(page.CallerIdEdit()->text(), QStringLiteral("7-9"));
}

TEST_F(PhoneNumbersPageTest, FaultsKeepTheSheetOpenAndNothingIsWrittenUntilAllAreSound) {
    auto sheet = Sheet("<DialingPlan><Country>(custom)</Country></DialingPlan>");
    PhoneNumbersPPage& page = *sheet->PhoneNumbersPage();
    // Every refused accept() has to leave the file exactly like this.
    const std::string before = ReadWholeFile(path);
    // Collects the texts of the message boxes that accept() raises, so it has to exist before the
    // first accept().
    ModalDriver driver;
    struct Case {
        const char* prefix;
        const char* local;
        const char* callerId;
        int message;  // string number of the message, 0 when all is sound
    };
    // All cases run on the same sheet. The sound one must stay last, because it saves the file and
    // would upset the comparison with the earlier content. Message 353 goes with a faulty prefix,
    // such as a comma at either end or a dash; 354 goes with a faulty length, such as the open
    // range "5-" or an empty caller ID.
    const Case cases[] = {
        {"9,", "5-8", "10", 353}, {",9", "5-8", "10", 353}, {"9-8", "5-8", "10", 353},
        {"9,8", "5-", "10", 354}, {"9,8", "5-8", "", 354},  {"9,8", "5-8", "1 0", 354},
        {"9,8", "5-8", "10", 0},
    };
    for (const Case& c : cases) {
        page.UsesPrefixBox()->setChecked(true);
        // setText is used in place of key clicks, so that a text which typing might not produce,
        // such as "1 0", still reaches the check made by accept().
        page.PrefixEdit()->setText(QLatin1String(c.prefix));
        page.LocalDigitsEdit()->setText(QLatin1String(c.local));
        page.CallerIdEdit()->setText(QLatin1String(c.callerId));
        // Cleared each round, so that a size of 1 means one message for this case alone.
        driver.texts.clear();
        sheet->accept();
        if (c.message) {
            ASSERT_EQ(driver.texts.size(), 1) << c.prefix << ' ' << c.local;
            EXPECT_TRUE(driver.texts.first().startsWith(QStringLiteral("Invalid entry.")));
            // Checks both ways: the word "range" has to be in message 354 and must be absent from
            // 353.
            EXPECT_EQ(driver.texts.first().contains(QStringLiteral("range")), c.message == 354);
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(ReadWholeFile(path), before);
        } else {
            EXPECT_TRUE(driver.texts.isEmpty()) << driver.texts.join('|').toStdString();
            EXPECT_TRUE(sheet->Saved());
        }
    }
    XMLSettings reread;
    reread.Load(path);
    EXPECT_EQ(reread.GetString("DialingPlan.Country"), "(custom)");
    EXPECT_EQ(reread.GetString("DialingPlan.DialoutPrefix"), "9,8");
    EXPECT_EQ(reread.GetString("DialingPlan.LocalCallLength"), "5-8");
    EXPECT_EQ(reread.GetString("DialingPlan.CallerIDLength"), "10");
    // The default passed here is true, so false can only come from a stored value.
    EXPECT_FALSE(reread.GetBool("DialingPlan.IgnoreCallDirPrefix", true));
}

TEST_F(PhoneNumbersPageTest, ARebuildIsAskedForAndAskedAboutFirst) {
    auto sheet = Sheet("<DialingPlan><DialoutPrefix>9</DialoutPrefix></DialingPlan>");
    PhoneNumbersPPage& page = *sheet->PhoneNumbersPage();
    // Watches from before the first accept(), so a request sent in spite of Cancel would be
    // counted.
    QSignalSpy rebuild(sheet.get(), &SettingsPropSheet::dialingPlanRebuildRequested);
    page.UsesPrefixBox()->setChecked(false);  // the prefix is then stored empty
    page.RebuildBox()->setChecked(true);
    Choose(page, "United Kingdom");

    ModalDriver driver;
    driver.Answer(QMessageBox::Cancel);
    // Cancel ends the attempt but not the sheet, which keeps its edits for the second accept()
    // below.
    sheet->accept();
    ASSERT_EQ(driver.texts.size(), 1);
    EXPECT_TRUE(driver.texts.first().startsWith(QStringLiteral("Scanning your calls")));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(rebuild.size(), 0);

    driver.Answer(QMessageBox::Ok);
    sheet->accept();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(rebuild.size(), 1);
    XMLSettings reread;
    reread.Load(path);
    EXPECT_EQ(reread.GetString("DialingPlan.Country"), "United Kingdom");
    // The default "x" tells an entry stored as empty from one that is missing.
    EXPECT_EQ(reread.GetString("DialingPlan.DialoutPrefix", "x"), "");
    // The numbers that came with the chosen country are stored along with its name.
    EXPECT_EQ(reread.GetString("DialingPlan.LocalCallLength"), "10");
    EXPECT_EQ(reread.GetString("DialingPlan.InternationalPrefix"), "00");
}

}  // namespace
