#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>

#include "lists/CSonnexDoc.h"
#include "lists/ListJobs.h"
#include "recording/ZelBuiltInFields.h"
#include "tests/lists/ListFixtures.h"
#include "tests/support/TestDatabases.h"

namespace {

// Searching a list of the small index, whose comments, caller ids and extension names are
// set here to the values a search must tell apart. Each case runs on every engine the index can
// live in.
class SearchTest : public ::testing::TestWithParam<SqlDialect::Engine> {
protected:
    void SetUp() override {
        SONNEX_SKIP_MISSING_ENGINE(GetParam());
        const auto set = [this](const char* column, const char* value, const char* name) {
            index.Query(std::string("UPDATE [calls] SET [") + column + "]='" + value +
                        "' WHERE [file_name]='" + name + "'");
        };
        set("comment", "Call Smith back", "call01.zel");
        set("comment", "SMITH account", "call02.zel");
        set("comment", "blacksmith", "call03.zel");
        set("comment", "Smithers", "call04.zel");
        set("comment", "O''Hara called", "call05.zel");
        set("callerid", "smith-line", "call06.zel");
        index.Query(
            "UPDATE [extensions] SET [name]='Smith desk' WHERE [extension_id]=(SELECT "
            "[extension_id] FROM [calls] WHERE [file_name]='call07.zel')");
        list = index.MakeList();
    }

    std::vector<std::string> NamesIn(const std::string& table) {
        auto names = index.Query(
            "SELECT [file_name] FROM [calls] WHERE [call_id] IN (SELECT "
            "[call_id] FROM [" +
            table + "]) ORDER BY 1");
        return names;
    }

    int argc = 1;
    char programName[8] = "test";
    char* argv[2] = {programName, nullptr};
    QCoreApplication app{argc, argv};
    ListIndex index{UsableEngine(GetParam())};
    std::unique_ptr<CSonnexDoc> list;
};

TEST_P(SearchTest, FindsTheCallsWhoseChosenColumnMatchesIgnoringCase) {
    using Names = std::vector<std::string>;
    const struct {
        int mode;
        const char* text;
        Names expected;
    } cases[] = {
        {3,
         "smith",
         {"call01.zel", "call02.zel", "call03.zel", "call04.zel", "call06.zel", "call07.zel"}},
        {2, "smith", {"call01.zel", "call02.zel", "call03.zel", "call04.zel"}},
        {2, "SM*", {"call02.zel", "call04.zel"}},  // only values that begin so
        {2, "*th", {"call03.zel"}},
        {1, "Smith", {"call06.zel"}},
        {0, "smith", {"call07.zel"}},
        {2, "O'Hara", {"call05.zel"}},
        {3, "'); DROP TABLE [calls]; --", {}},
        {3, "nobody", {}},
    };
    for (const auto& c : cases) {
        const std::string table = list->Search(c.mode, c.text);
        ASSERT_EQ(table.rfind("SNX2_SearchResult", 0), 0u) << c.text;
        EXPECT_EQ(NamesIn(table), c.expected) << c.mode << " " << c.text;
    }
    EXPECT_EQ(index.Query("SELECT Count() FROM [calls]"), Names{"28"});
}

// A field the list's user may not see is not searched: by it alone the search is refused, and
// "any" leaves it out, so that no call is found by a value the user cannot see.
TEST_P(SearchTest, FieldsTheUserMayNotSeeAreNotSearched) {
    using Names = std::vector<std::string>;
    const Names byComment = {"call01.zel", "call02.zel", "call03.zel", "call04.zel"};
    const struct {
        const char* hidden;
        int refusedMode;
        Names any;  // found by "smith" in any column
    } cases[] = {
        {zel_field::kExtension,
         0,
         {"call01.zel", "call02.zel", "call03.zel", "call04.zel", "call06.zel"}},
        {zel_field::kCallerId,
         1,
         {"call01.zel", "call02.zel", "call03.zel", "call04.zel", "call07.zel"}},
        {zel_field::kComment, 2, {"call06.zel", "call07.zel"}},
    };
    std::vector<std::string> every;
    for (const ZelBuiltInField& field : BuiltInCallFields())
        every.push_back(field.key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden);
        std::vector<std::string> seen = every;
        seen.erase(std::find(seen.begin(), seen.end(), c.hidden));
        ListAccess access;
        access.fields = ZelFieldAccess::Only(seen);
        auto restricted = index.MakeList(access);
        EXPECT_EQ(restricted->Search(c.refusedMode, "smith"), "");
        EXPECT_EQ(NamesIn(restricted->Search(3, "smith")), c.any);
    }
    ListAccess blind;
    blind.fields = ZelFieldAccess::Only({});
    EXPECT_EQ(index.MakeList(blind)->Search(3, "smith"), "");
    EXPECT_EQ(NamesIn(list->Search(2, "smith")), byComment);
}

// Only calls of the list are searched, and cropping to the result narrows the list; the next
// search replaces the result, which goes with the list.
TEST_P(SearchTest, SearchesOnlyTheListAndItsResultGoesWithIt) {
    list->Crop(list->Search(2, "smith"));
    EXPECT_EQ(list->GetCallCount(), 4);
    const std::string table = list->Search(3, "smith");
    EXPECT_EQ(NamesIn(table),
              (std::vector<std::string>{"call01.zel", "call02.zel", "call03.zel", "call04.zel"}));
    EXPECT_EQ(list->GetCount(list->Search(1, "smith")), 0);

    EXPECT_EQ(index.TempTables(table).size(), 1u);
    list.reset();
    list_jobs::WaitForAll();
    EXPECT_TRUE(index.TempTables(table).empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SearchTest, SONNEX_TEST_ENGINES);

}  // namespace
