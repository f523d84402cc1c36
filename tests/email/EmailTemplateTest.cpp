/*
 * Checks how e-mail texts are filled from a recording and how templates are found and read. The
 * tag tests write a recording to a temporary folder, open it and expand texts against it, with and
 * without a limit on the fields the sender may see. Durations are checked as a plain conversion.
 * The template test works in the program's own template folder, not in the temporary one.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/AppFolders.h"
#include "core/QmLogger.h"
#include "email/EmailTags.h"
#include "email/EmailTemplate.h"
#include "recording/ZelBuiltInFields.h"
#include "recording/ZelFile.h"
#include "tests/index/IndexFixtures.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class EmailTagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two hours east of UTC all year.
        setenv("TZ", "EET-2", 1);
        // In a POSIX TZ text the sign counts hours west, so -2 lies east, and without a summer
        // name there is no daylight saving. tzset makes the C library take up the changed
        // variable.
        tzset();
        MainLog()->SetFolder(dir.path());
        TestCall call;
        call.terminal = "Desk 4";
        call.callerId = "2125551234";
        // Late in the UTC day on purpose: two hours further east it is 01:30 on 13 November, so
        // mixing up the zones changes the date as well as the time.
        call.time = 1699831800;  // 2023-11-12 23:30 UTC
        call.duration = 3600;
        // Holds a tag, quotes and a line break, so expanding the value again or altering it would
        // show in the result.
        call.comment = "Call $(callerid) \"back\"\nsoon";
        path = dir.File("calls/one call.zel");
        fs::create_directories(dir.File("calls"));
        WriteRecording(path, call);
        ASSERT_TRUE(recording.Open(path));
        ASSERT_TRUE(recording.AddLogEntry("Checked"));
    }

    std::string Expand(const std::string& text) { return email_tags::ExpandTags(text, recording); }

    // Declared before the recording and so destroyed after it: the folder outlives the open file.
    TempDir dir;
    std::string path;
    ZelFile recording;
};

TEST_F(EmailTagsTest, TagsTakeTheRecordingsValues) {
    // Expected dates and times are formatted with the system locale, so the test holds on machines
    // with different settings.
    const QLocale locale = QLocale::system();
    const std::string nextDay =
        locale.toString(QDate(2023, 11, 13), QLocale::ShortFormat).toStdString();
    const std::string sameDay =
        locale.toString(QDate(2023, 11, 12), QLocale::ShortFormat).toStdString();
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"$(CallerID) / $(callerid)", "2125551234 / 2125551234"},
        {"$(terminal)|$(filename)|$(folder)", "Desk 4|one call.zel|" + dir.File("calls")},
        {"$(fullpathname)", path},
        {"$(duration)", "1:00:00"},
        {"a$(br)$(br)b", "a\r\n\r\nb"},
        {"$(date) $(dategmt)", nextDay + " " + sameDay},
        {"$(time) $(timegmt)",
         locale.toString(QTime(1, 30), QLocale::ShortFormat).toStdString() + " " +
             locale.toString(QTime(23, 30), QLocale::ShortFormat).toStdString()},
        // A value is put in as it is, never expanded again.
        {"[$(comment)]", "[Call $(callerid) \"back\"\nsoon]"},
        {"$()", "(Unknown tag: '')"},
        {"$(Weather) ok", "(Unknown tag: 'Weather') ok"},
        {"Sent $(date", "Sent (missing parenthesis)(date"},
        {"no tags (here) $ (x)", "no tags (here) $ (x)"},
        {"$(dialledid)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
    // The log may hold more than the entry added in SetUp, so only that entry is looked for.
    EXPECT_NE(Expand("$(filelog)").find("Checked"), std::string::npos);
}

// The tag of a field the sender may not see gives nothing; the other tags keep their values.
TEST_F(EmailTagsTest, TagsOfFieldsTheSenderMayNotSeeStayEmpty) {
    const std::string text = "$(callerid)|$(dialledid)|$(terminal)|$(comment)|$(duration)|$(br)";
    // The fixture leaves this number empty; without a value here, hiding the field would change
    // nothing.
    recording.SetCalledParty("3125550100");
    const std::string comment = "Call $(callerid) \"back\"\nsoon";
    const struct {
        // Null hides nothing and gives the full line the other rows are compared with by eye.
        const char* hidden;
        std::string expected;
    } cases[] = {
        {nullptr, "2125551234|3125550100|Desk 4|" + comment + "|1:00:00|\r\n"},
        {zel_field::kCallerId, "|3125550100|Desk 4|" + comment + "|1:00:00|\r\n"},
        {zel_field::kDialledNumber, "2125551234||Desk 4|" + comment + "|1:00:00|\r\n"},
        {zel_field::kExtension, "2125551234|3125550100||" + comment + "|1:00:00|\r\n"},
        {zel_field::kComment, "2125551234|3125550100|Desk 4||1:00:00|\r\n"},
        {zel_field::kDuration, "2125551234|3125550100|Desk 4|" + comment + "||\r\n"},
    };
    // Each case starts from all built-in keys and drops one, so a lost value can be traced to a
    // single field. The $(br) tag belongs to no field and survives in every row.
    std::vector<std::string> every;
    for (const ZelBuiltInField& field : BuiltInCallFields())
        every.push_back(field.key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden ? c.hidden : "every field");
        std::vector<std::string> seen = every;
        if (c.hidden)
            seen.erase(std::find(seen.begin(), seen.end(), c.hidden));
        EXPECT_EQ(email_tags::ExpandTags(text, recording, ZelFieldAccess::Only(seen)), c.expected);
    }
    // Without the call time, neither its date nor its time in either zone.
    std::vector<std::string> noTime = every;
    // One field, the call time, feeds all four tags.
    noTime.erase(std::find(noTime.begin(), noTime.end(), zel_field::kCallTime));
    EXPECT_EQ(email_tags::ExpandTags("$(date)$(dategmt)$(time)$(timegmt)", recording,
                                     ZelFieldAccess::Only(noTime)),
              "");
}

// Lengths count 8000 units to the second, so 4000 extra units give .5. Tenths are cut, not
// rounded: 799 units, one short of a tenth, give .0. Hours appear from 3600 seconds on, without a
// leading zero.
TEST(EmailDurationTest, MinutesBelowAnHourHoursFromIt) {
    struct Case {
        uint64_t units;
        bool tenths;
        const char* text;
    };
    const Case cases[] = {
        {3599ull * 8000, false, "59:59"},
        {3600ull * 8000, false, "1:00:00"},
        {0, false, "00:00"},
        {65ull * 8000 + 4000, true, "01:05.5"},
        {36000ull * 8000 + 799, true, "10:00:00.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(email_tags::FormatDuration(c.units, c.tenths), c.text) << c.units;
}

TEST(EmailTemplateTest, TemplatesAreFoundByKindAndReadWhole) {
    const std::string folder = EmailTemplate::Folder();
    // Makes the template folder for the files below and, in it, a directory named like a template,
    // which must not be listed.
    fs::create_directories(folder + "/Folder.Single.xml");
    WriteWholeFile(folder + "/Sales.Single.xml",
                   "<EmailTemplate><Recipients><To>a@example.com</To><To>b@example.com</To>"
                   "<Cc>c@example.com</Cc><Cci>boss@example.com</Cci></Recipients>"
                   "<Subject>Call from $(callerid)</Subject><Body>Line 1\nLine 2</Body>"
                   "</EmailTemplate>");
    WriteWholeFile(folder + "/Team.Multi.xml",
                   "<EmailTemplate><Subject>Calls</Subject>"
                   "</EmailTemplate>");
    // Has no kind in its name, so it must appear in neither list.
    WriteWholeFile(folder + "/notes.xml", "<x/>");

    // Whole lists are compared, so the folder must hold no other templates when this runs.
    EXPECT_EQ(EmailTemplate::ListTemplates(EmailTemplate::Kind::kSingle),
              std::vector<std::string>{"Sales"});
    EXPECT_EQ(EmailTemplate::ListTemplates(EmailTemplate::Kind::kMulti),
              std::vector<std::string>{"Team"});
    EXPECT_EQ(EmailTemplate::TemplatePath(EmailTemplate::Kind::kSingle, "Sales"),
              NormalisePath(folder + "/Sales.Single.xml"));
    // An empty name gives an empty path, not one ending in a bare .Multi.xml.
    EXPECT_EQ(EmailTemplate::TemplatePath(EmailTemplate::Kind::kMulti, ""), "");

    EmailTemplate sales;
    sales.Load(EmailTemplate::TemplatePath(EmailTemplate::Kind::kSingle, "Sales"));
    EXPECT_EQ(sales.GetTo(), (std::vector<std::string>{"a@example.com", "b@example.com"}));
    EXPECT_EQ(sales.GetCc(), std::vector<std::string>{"c@example.com"});
    // Blind copies come from the Cci element.
    EXPECT_EQ(sales.GetBcc(), std::vector<std::string>{"boss@example.com"});
    EXPECT_EQ(sales.GetSubject(), "Call from $(callerid)");
    EXPECT_EQ(sales.GetBody(), "Line 1\nLine 2");

    // No recipients in the file, or no file at all: nobody from the template.
    EmailTemplate team, missing;
    team.Load(EmailTemplate::TemplatePath(EmailTemplate::Kind::kMulti, "Team"));
    missing.Load(folder + "/Gone.Multi.xml");
    EXPECT_TRUE(team.GetTo().empty());
    EXPECT_EQ(team.GetSubject(), "Calls");
    EXPECT_TRUE(missing.GetTo().empty() && missing.GetSubject().empty());
}

}  // namespace
