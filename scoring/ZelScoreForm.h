#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/QmException.h"
#include "scoring/ZelScoreQuestion.h"

// A score form: a template kept in a ".Form" file, or a filled score page kept in a recording.
// Both roles share this model; pages are told apart by their title.
class ZelScoreForm {
public:
    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    using Questions = std::vector<ZelScoreQuestionPtr>;

    ZelScoreForm() = default;
    virtual ~ZelScoreForm() = default;

    const std::string& GetTitle() const { return m_title; }
    void SetTitle(const std::string& title) { m_title = title; }

    Questions& GetQuestions() { return m_questions; }
    const Questions& GetQuestions() const { return m_questions; }

    // Seconds since 1970-01-01 UTC; 0 = never scored.
    int64_t GetScoringTime() const { return m_scoringTime; }
    void SetScoringTime(int64_t time) { m_scoringTime = time; }

    const std::string& GetScoredBy() const { return m_scoredBy; }
    void SetScoredBy(const std::string& user) { m_scoredBy = user; }

private:
    std::string m_title;
    Questions m_questions;
    int64_t m_scoringTime = 0;
    std::string m_scoredBy;
};

using ZelScoreFormPtr = std::shared_ptr<ZelScoreForm>;
