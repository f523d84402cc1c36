/*
 * Sets up what the session tests share: a filled list model over a small index, hooks that record
 * what the session reports, and helpers that write a template or read a recording back. The hooks
 * work on members of the fixture, so a test changes rights or queues replies simply by setting
 * those members.
 */
#include "tests/scoring/panes/ScoreFixture.h"

#include <filesystem>

#include "recording/ZelFile.h"
#include "scoring/ZelScoreFormFile.h"
#include "scoring/ZelScorePages.h"

ScoreFixture::ScoreFixture() {
    config.Load();
    document = index.MakeList();
    model = std::make_unique<ZelDBListModel>(document.get(), &config);
    model->Setup();
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(WaitForView(*model));
}

ScoreFixture::~ScoreFixture() {
    // The model was given a raw pointer to the document, so it has to go first.
    model.reset();
    document.reset();
}

ScoreCallsSession::Hooks ScoreFixture::Hooks() {
    ScoreCallsSession::Hooks hooks;
    // Captures the fixture, so hooks must not be used after it is gone.
    hooks.hasRight = [this](uint32_t mask) { return ZelRight::Holds(rights, mask); };
    hooks.userName = [] { return std::string("alice"); };
    hooks.now = [] { return int64_t{1700000123}; };
    hooks.showError = [this](const std::string& text) { errors.push_back(text); };
    hooks.askSave = [this](const std::string& question) {
        questions.push_back(question);
        // A question nobody queued a reply for is recorded and cancelled.
        if (choices.empty())
            return ScoreCallsSession::Choice::Cancel;
        const auto choice = choices.front();
        choices.erase(choices.begin());
        return choice;
    };
    return hooks;
}

std::string ScoreFixture::Select(int row) {
    model->SetCurrentItem(row);
    QApplication::processEvents();
    return model->GetCurrentPath();
}

std::string ScoreFixture::WriteTemplate(const std::string& name) {
    const std::string folder = index.dir.File("Score Forms");
    std::filesystem::create_directories(folder);
    ZelScoreForm form;
    // Differs from the file name, so tests can tell which title is shown.
    form.SetTitle("stored title");
    form.GetQuestions() = {std::make_shared<ZelScoreQuestion>("Greeting", 0, 2),
                           std::make_shared<ZelScoreQuestion>("Tone", 1, 4),
                           std::make_shared<ZelScoreQuestion>("Close", 0, 1)};
    const std::string path = folder + "/" + name + ".Form";
    EXPECT_TRUE(zelscore::SaveScoreForm(path, form));
    return path;
}

ZelScoreFormPtr ScoreFixture::StoredPage(const std::string& path, const std::string& title) {
    ZelFile recording;
    if (!recording.Open(path))
        return nullptr;
    // Null when the page is not found, as when the file cannot be opened.
    return zelscore::FindScorePage(recording, title);
}

std::string ScoreFixture::FileLog(const std::string& path) {
    ZelFile recording;
    std::string log;
    if (recording.Open(path))
        recording.GetLog(log);
    return log;
}
