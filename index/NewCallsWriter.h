#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/SqlRun.h"
#include "index/ZelCallsDatabase.h"
#include "scoring/ZelScoreForm.h"

// Writes new call rows and the score cards of those calls. In a pass the rows go to the database
// a block at a time, and the cards of a block's calls follow the block, once the calls have
// their ids: calls, cards and card items get the ids they would get if every call's cards were
// written right after its row. Outside a pass each row is written at once, its cards with it.
class NewCallsWriter {
public:
    explicit NewCallsWriter(ZelCallsDatabase& database);
    // Ends the block mode without writing what is still waiting (Finish writes it).
    ~NewCallsWriter();
    NewCallsWriter(const NewCallsWriter&) = delete;
    NewCallsWriter& operator=(const NewCallsWriter&) = delete;

    // From now on rows wait in blocks of `rows`. False when the statements cannot be prepared.
    bool BeginBlocks(size_t rows);
    // Writes the row in the [calls] table object's buffer; the pages become its score cards.
    // False when the row could not be written. A call whose cards cannot be written keeps its
    // row; that is logged.
    bool InsertCall(const std::string& path, uint64_t folderId, const std::string& fileName,
                    const std::vector<ZelScoreFormPtr>& pages);
    // Writes the rows still waiting and their cards, and ends the block mode. False when those
    // rows, or any block sent before them, could not be written.
    bool Finish();

private:
    struct Waiting {
        size_t row;  // in the block
        std::string path;
        uint64_t folderId;
        std::string fileName;
        std::vector<ZelScoreFormPtr> pages;
    };

    // Statements made when first needed.
    sqlrun::Prepared& Query(std::unique_ptr<sqlrun::Prepared>& query, const char* sql);
    bool PrepareCardTables();
    void CloseCardTables();
    // Sends the rows waiting in the block, then their cards; false when the rows failed.
    bool SendBlock();
    // The largest id in use, 0 for an empty table.
    uint64_t LargestCallId();
    // Called right after `rows` rows were sent (`sent` tells whether that succeeded): gives the
    // waiting calls their ids and writes their cards.
    void WriteWaitingCards(uint64_t largestBefore, size_t rows, bool sent);
    void WriteCards(const std::vector<std::pair<uint64_t, const Waiting*>>& calls);

    ZelCallsDatabase& m_database;
    ZelCallsDatabase::Table_calls& m_calls;
    ZelCallsDatabase::Table_score_cards& m_cards;
    ZelCallsDatabase::Table_score_card_items& m_items;
    const size_t m_cardBlockRows;
    const size_t m_mostWaitingCalls;
    bool m_blocks = false;
    bool m_blockLost = false;  // a block of rows sent since BeginBlocks did not go through
    bool m_cardTablesPrepared = false;
    std::vector<Waiting> m_waiting;
    std::unique_ptr<sqlrun::Prepared> m_largestCallId;
    std::unique_ptr<sqlrun::Prepared> m_largestCardId;
    std::unique_ptr<sqlrun::Prepared> m_lastInsertId;
    std::unique_ptr<sqlrun::Prepared> m_findCall;
};
