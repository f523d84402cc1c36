/*
 * Reads and extends the list of ready-made questions in a settings file. Both entry points go
 * through ReadQuestions, which takes the "Questions" list and ignores the rest of the tree. Adding
 * one is a full round trip: load, append, rewrite the list and save.
 */
#include "scoring/ZelPredefinedQuestions.h"

#include <memory>

#include "core/QmLogger.h"
#include "scoring/ZelScoreFormXml.h"
#include "settings/XMLSettings.h"

namespace zelscore {

namespace {

// Every child named exactly "Question"; a reading error keeps what was read before it.
std::vector<ZelScoreQuestionPtr> ReadQuestions(const Tree& tree) {
    std::vector<ZelScoreQuestionPtr> questions;
    const auto list = tree.get_child_optional("Questions");
    if (!list)
        return questions;
    try {
        for (const auto& [name, child] : *list) {
            if (name != "Question")
                continue;
            auto question = std::make_shared<ZelScoreQuestion>();
            ReadQuestion(child, *question);
            // Added only once it is fully read, so an exception in ReadQuestion leaves no
            // half-filled question in the list.
            questions.push_back(question);
        }
    } catch (const std::exception& error) {
        MainLog()->Log("NotationForm - ### WARNING ### Predefined questions read in part: %s\n",
                       error.what());
    }
    return questions;
}

}  // namespace

std::vector<ZelScoreQuestionPtr> LoadPredefinedQuestions(const std::string& path) {
    XMLSettings file;
    file.Load(path);  // a missing file is an empty tree
    return ReadQuestions(file.GetTree());
}

bool AddPredefinedQuestion(const std::string& path, const ZelScoreQuestion& question) {
    try {
        XMLSettings file;
        file.Load(path);
        auto questions = ReadQuestions(file.GetTree());
        // A copy, because the list holds shared pointers while the caller keeps its own object.
        questions.push_back(std::make_shared<ZelScoreQuestion>(question));
        // Replaces the old list with an empty one; adding to the old one would store the earlier
        // questions twice.
        Tree& list = file.GetTree().put_child("Questions", Tree());
        for (const auto& each : questions)
            WriteQuestion(list.add_child("Question", Tree()), *each);
        file.Save(path);  // logs its own failure
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zelscore
