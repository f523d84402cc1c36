/*
 * Makes the recordings and score pages that the index tests work on, and reads query results back
 * as text. WriteRecording changes the global key store only while it writes one file. Errors are
 * thrown rather than checked with GoogleTest macros, so a broken fixture ends the test at once.
 */
#include "IndexFixtures.h"

#include <cmath>
#include <stdexcept>

#include "crypto/ZelKeyStore.h"
#include "recording/ZelFile.h"
#include "scoring/ZelScorePages.h"

void WriteRecording(const std::string& path, const TestCall& call) {
    // The policy "encrypt everything with the current pass phrase" for this one recording.
    ZelKeyStore& keys = ZelKeyStore::Get();
    const ZelKeyStore::Snapshot before = keys.Copy();
    keys.SetEncryptionPassPhrase(call.passPhrase);
    // Without a pass phrase the policy in force stays as it is.
    keys.SetPolicyMode(call.passPhrase.empty() ? before.policyMode : 3);
    // The destructor puts the old values back on the throwing paths too. It refers to the
    // snapshot, which is declared earlier and so outlives it.
    struct Restore {
        ZelKeyStore& keys;
        const ZelKeyStore::Snapshot& before;
        ~Restore() {
            keys.SetEncryptionPassPhrase(before.encryptionPassPhrase);
            keys.SetPolicyMode(before.policyMode);
        }
    } restore{keys, before};
    ZelFile file;
    if (!file.Create(path))
        throw std::runtime_error("cannot create " + path);
    file.SetFormat(7);
    file.SetTerminalID(call.terminal);
    file.SetCallerID(call.callerId);
    file.SetCallType(call.callType);
    file.SetRingTime(call.ringTime);
    file.SetTime(call.time);
    file.SetDuration(call.duration);
    file.SetIncomplete(false);
    file.SetImportant(call.important);
    if (!call.comment.empty())
        file.SetComment(call.comment);
    if (!call.bookmarks.empty())
        file.SetBookmarks(call.bookmarks);
    if (call.headerDirection == "incoming")
        file.SetIncoming();
    else if (call.headerDirection == "outgoing")
        file.SetOutgoing();
    // 8000 samples a second, independent of the duration in the header: a call of 95 seconds can
    // hold 1 second of sound.
    std::vector<int16_t> samples(size_t{8000} * call.audioSeconds);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.3));
    if (!file.SetAudio(samples))
        throw std::runtime_error("cannot set audio");
    if (!call.scorePages.empty() && !zelscore::SaveScorePages(file, call.scorePages))
        throw std::runtime_error("cannot store score pages");
    // Save comes first and Close is tried only if it succeeded.
    if (!file.Save() || !file.Close(false))
        throw std::runtime_error("cannot save " + path);
}

ZelScoreFormPtr MakeScorePage(const std::string& title, int yes, int no) {
    auto page = std::make_shared<ZelScoreForm>();
    page->SetTitle(title);
    // 500 seconds after TestCall's default time, so 22:21:40 UTC.
    page->SetScoringTime(1700000500);
    page->SetScoredBy("supervisor");
    for (int i = 0; i < yes; ++i)
        page->GetQuestions().push_back(std::make_shared<ZelScoreQuestion>(
            "Yes question " + std::to_string(i), ZelScoreQuestion::kYesNo, 1,
            ZelScoreQuestion::kYes));
    for (int i = 0; i < no; ++i)
        page->GetQuestions().push_back(
            std::make_shared<ZelScoreQuestion>("No question " + std::to_string(i),
                                               ZelScoreQuestion::kYesNo, 1, ZelScoreQuestion::kNo));
    // Left unanswered, with weight 5 so that counting it by mistake would show: 3 Yes and 1 No
    // would give 3 of 9, not 75 percent.
    page->GetQuestions().push_back(
        std::make_shared<ZelScoreQuestion>("Skipped", ZelScoreQuestion::kYesNo, 5));
    return page;
}

std::vector<std::string> QueryColumn(const ODBCClient::ConnectionPtr& connection,
                                     const std::string& sql) {
    std::vector<std::string> values;
    auto statement = ODBCClient::AllocStatement(connection);
    if (!ODBCClient::Succeeded(ODBCClient::ExecDirect(sql, *statement)))
        throw std::runtime_error("query failed: " + sql);
    // A statement without a result set, such as an UPDATE, fails at the first fetch and gives an
    // empty list.
    while (ODBCClient::Succeeded(SQLFetch(statement->Handle()))) {
        // Holds 4095 characters and the closing zero; longer values are cut.
        char buffer[4096];
        SQLLEN indicator = 0;
        SQLGetData(statement->Handle(), 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        // For NULL only the indicator is set, so it is looked at before the buffer.
        values.push_back(indicator == SQL_NULL_DATA ? "NULL" : std::string(buffer));
    }
    return values;
}
