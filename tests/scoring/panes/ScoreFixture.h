#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "lists/ZelDBListModel.h"
#include "scoring/panes/ScoreCallsSession.h"
#include "security/ZelRights.h"
#include "tests/lists/ListFixtures.h"
#include "tests/security/SignedIn.h"
#include "tests/support/TestApplication.h"

// A list over the small index, a score form "Quality" in the score forms folder, and the
// session's answers to its questions recorded for the test.
class ScoreFixture : public ::testing::Test {
protected:
    ScoreFixture();
    ~ScoreFixture() override;

    ScoreCallsSession::Hooks Hooks();
    // Makes the row the list's current call; its path.
    std::string Select(int row);
    // "Quality": Yes/No weight 2, Graded weight 4, Yes/No weight 1.
    std::string WriteTemplate(const std::string& name = "Quality");
    ZelScoreFormPtr StoredPage(const std::string& path, const std::string& title);
    std::string FileLog(const std::string& path);

    QApplication& app = TestApplication();
    ListIndex index;
    SignedIn signedIn{index.dir.path()};  // the list's own checks of the user's rights
    XMLAppConfig config;
    std::unique_ptr<CSonnexDoc> document;
    std::unique_ptr<ZelDBListModel> model;

    uint32_t rights = ZelRight::kManageScores;
    std::vector<std::string> errors;
    std::vector<std::string> questions;
    std::vector<ScoreCallsSession::Choice> choices;  // answers to the save question, in turn
};
