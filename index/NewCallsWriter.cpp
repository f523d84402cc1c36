#include "index/NewCallsWriter.h"

#include <algorithm>

#include "core/QmLogger.h"
#include "index/CallsOperations.h"
#include "index/CallsTables.h"
#include "index/SqlTimestamps.h"
#include "scoring/ZelScoreArithmetic.h"

namespace {

// Cards and card items are sent in blocks of this many rows, and a block of calls is sent early
// once this many of its calls wait to have their cards written. A server answers each statement
// over a round trip: there blocks are larger, for fewer statements, at the cost of memory.
constexpr size_t kCardBlockRows = 32;
constexpr size_t kMostWaitingCalls = 32;
constexpr size_t kServerCardBlockRows = 1024;
constexpr size_t kServerMostWaitingCalls = 1024;

// The largest row id; once a table holds it, SQLite gives new rows ids at random.
constexpr uint64_t kLargestRowId = 9223372036854775807ULL;

constexpr const char* kLargestCallId = "SELECT ifnull(max([call_id]),0) FROM [calls];";
constexpr const char* kLargestCardId = "SELECT ifnull(max([score_card_id]),0) FROM [score_cards];";
constexpr const char* kLastInsertId = "SELECT last_insert_rowid();";
constexpr const char* kFindCall =
    "SELECT max([call_id]) FROM [calls] WHERE [folder_id]=? AND [file_name]=?;";

void LogSaveError(const std::string& path) {
    MainLog()->Log("ZelReport - *** ERROR *** Error saving record for file %s.\n", path.c_str());
}

void LogCardWarning() {
    MainLog()->Log("ZelReport - ### WARNING ### Error insert score data in report database.\n");
}

}  // namespace

NewCallsWriter::NewCallsWriter(ZelCallsDatabase& database)
    : m_database(database),
      m_calls(*database.CallsTable()),
      m_cards(*database.ScoreCardsTable()),
      m_items(*database.ScoreCardItemsTable()),
      m_cardBlockRows(database.IsServer() ? kServerCardBlockRows : kCardBlockRows),
      m_mostWaitingCalls(database.IsServer() ? kServerMostWaitingCalls : kMostWaitingCalls) {}

NewCallsWriter::~NewCallsWriter() {
    if (m_blocks)
        m_calls.RowSet().Close();
    CloseCardTables();
}

sqlrun::Prepared& NewCallsWriter::Query(std::unique_ptr<sqlrun::Prepared>& query, const char* sql) {
    if (!query)
        query = std::make_unique<sqlrun::Prepared>(m_database.GetConnection(), sql);
    return *query;
}

bool NewCallsWriter::PrepareCardTables() {
    if (!m_cardTablesPrepared)
        m_cardTablesPrepared = m_cards.PrepareInsertOrUpdateBulk(m_cardBlockRows) &&
                               m_items.PrepareInsertOrUpdateBulk(m_cardBlockRows);
    return m_cardTablesPrepared;
}

void NewCallsWriter::CloseCardTables() {
    m_cards.RowSet().Close();
    m_items.RowSet().Close();
    m_cardTablesPrepared = false;
}

bool NewCallsWriter::BeginBlocks(size_t rows) {
    m_blockLost = false;
    m_blocks = m_calls.PrepareInsertOrUpdateBulk(rows);
    if (m_blocks && !PrepareCardTables())
        MainLog()->Log("ZelReport - *** ERROR *** Failed to prepare for insert.\n");
    return m_blocks;
}

uint64_t NewCallsWriter::LargestCallId() {
    uint64_t id = 0;
    Query(m_largestCallId, kLargestCallId).QueryNumber({}, id);
    return id;
}

bool NewCallsWriter::InsertCall(const std::string& path, uint64_t folderId,
                                const std::string& fileName,
                                const std::vector<ZelScoreFormPtr>& pages) {
    const size_t row = m_blocks ? m_calls.RowSet().GetCurrentIndex() : 0;
    if (!pages.empty())
        m_waiting.push_back({row, path, folderId, fileName, pages});
    // The row that fills the block (or any row outside a pass) sends the block.
    const size_t blockRows = m_blocks ? m_calls.RowSet().GetBlockSize() : 1;
    const bool sends = row + 1 == blockRows;
    const uint64_t largestBefore = sends && !m_waiting.empty() ? LargestCallId() : 0;
    const bool inserted = m_calls.InsertRow();
    if (!inserted && !pages.empty())
        m_waiting.pop_back();  // the caller reports this row
    // The caller hears of this row alone: the pass must hear that the rows before it are gone.
    if (!inserted && sends && m_blocks)
        m_blockLost = true;
    if (sends)
        WriteWaitingCards(largestBefore, blockRows, inserted);
    if (!m_blocks)
        CloseCardTables();
    // Many scored calls in one block: their pages are not kept for long.
    if (m_blocks && m_waiting.size() >= m_mostWaitingCalls && !SendBlock())
        return false;
    return inserted;
}

bool NewCallsWriter::SendBlock() {
    const size_t rows = m_calls.RowSet().GetCurrentIndex();
    const uint64_t largestBefore = m_waiting.empty() ? 0 : LargestCallId();
    const bool sent = m_calls.InsertFlushBulk();
    WriteWaitingCards(largestBefore, rows, sent);
    if (!sent)
        m_blockLost = true;
    return sent;
}

bool NewCallsWriter::Finish() {
    if (!m_blocks)
        return true;
    const bool sent = SendBlock();
    m_calls.RowSet().Close();
    m_blocks = false;
    CloseCardTables();
    return sent && !m_blockLost;
}

void NewCallsWriter::WriteWaitingCards(uint64_t largestBefore, size_t rows, bool sent) {
    if (m_waiting.empty())
        return;
    // Every row sent took the next id, unless one failed or the largest id was taken: then each
    // call is looked up.
    uint64_t last = 0;
    const bool consecutive = sent && Query(m_lastInsertId, kLastInsertId).QueryNumber({}, last) &&
                             last == largestBefore + rows;
    std::vector<std::pair<uint64_t, const Waiting*>> calls;
    for (const Waiting& call : m_waiting) {
        uint64_t id = largestBefore + 1 + call.row;
        if (!consecutive && !Query(m_findCall, kFindCall)
                                 .QueryNumber({std::to_string(call.folderId), call.fileName}, id)) {
            LogSaveError(call.path);
            continue;
        }
        calls.emplace_back(id, &call);
    }
    WriteCards(calls);
    m_waiting.clear();
}

void NewCallsWriter::WriteCards(const std::vector<std::pair<uint64_t, const Waiting*>>& calls) {
    if (calls.empty())
        return;
    if (!PrepareCardTables()) {
        MainLog()->Log("ZelReport - *** ERROR *** Failed to prepare for insert.\n");
        return;
    }
    // The pages in card order, sent a block of cards at a time; the ids of a block's cards come
    // the same way as those of calls, and its items follow it. Only where the ids could not be
    // counted (the largest id SQLite gives is taken) does each card go alone, its id asked for.
    std::vector<std::pair<uint64_t, const ZelScoreForm*>> pages;
    for (const auto& [callId, call] : calls)
        for (const auto& page : call->pages)
            pages.emplace_back(callId, page.get());
    for (size_t first = 0; first < pages.size();) {
        size_t count = std::min(m_cardBlockRows, pages.size() - first);
        uint64_t largestBefore = 0;
        if (!Query(m_largestCardId, kLargestCardId).QueryNumber({}, largestBefore) ||
            largestBefore > kLargestRowId - count)
            count = 1;
        bool sent = true;
        for (size_t i = first; i < first + count; ++i) {
            const auto& [callId, page] = pages[i];
            m_cards.score_card_id.SetNull();
            m_cards.call_id.Set(callId);
            m_cards.title.Set(page->GetTitle());
            m_cards.date_scored.Set(UtcTimestamp(page->GetScoringTime()));
            m_cards.scored_by.Set(page->GetScoredBy());
            m_cards.score.Set(zelscore::ScorePoints(*page));
            m_cards.score_pct.Set(calls_index::ScorePercentage(*page));
            sent = m_cards.InsertRow() && sent;
        }
        sent = m_cards.InsertFlushBulk() && sent;
        uint64_t last = 0;
        if (!sent || !Query(m_lastInsertId, kLastInsertId).QueryNumber({}, last) ||
            (count > 1 && last != largestBefore + count)) {
            for (size_t i = 0; i < count; ++i)
                LogCardWarning();
            first += count;
            continue;
        }
        for (size_t i = first; i < first + count; ++i) {
            const uint64_t cardId = last - (first + count - 1 - i);
            for (const auto& question : pages[i].second->GetQuestions()) {
                if (!question->IsAnswered())
                    continue;
                m_items.scitem_id.SetNull();
                m_items.score_card_id.Set(cardId);
                m_items.question.Set(question->GetText());
                m_items.question_type.Set(question->GetType());
                m_items.answer.Set(question->GetAnswer());
                m_items.weight.Set(question->GetWeight());
                if (!m_items.InsertRow())
                    LogCardWarning();
            }
        }
        first += count;
    }
    if (!m_items.InsertFlushBulk())
        LogCardWarning();
}
