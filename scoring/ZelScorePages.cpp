/*
 * Keeps a recording's score pages in one compressed XML chunk that is read and replaced as a
 * whole. Loading checks the stored size, decompresses, parses within bounds and builds a form per
 * "Form" element; saving goes the other way. Finding or putting a page loads the full list first.
 * The private helpers throw on damaged data, and the public functions turn that into false.
 */
#include "scoring/ZelScorePages.h"

#include <stdexcept>

#include "core/QmLogger.h"
#include "core/XmlDepth.h"
#include "recording/ZelChunkNames.h"
#include "recording/ZelFile.h"
#include "recording/ZelHeaderXml.h"
#include "recording/ZelPayload.h"
#include "scoring/ZelScoreFormXml.h"

namespace zelscore {
namespace {

// The dot separates levels, so this is a "Forms" element inside "Score".
constexpr const char* kFormsPath = "Score.Forms";

// The pages' text; false when the chunk is missing, throws when it is damaged.
bool ReadPagesText(ZelFile& recording, std::string& text) {
    const ZelFile::ChunkInfo* chunk = recording.FindChunk(zelchunk::kScorePages);
    if (!chunk)
        return false;
    // Checked from the chunk's directory entry before the data is fetched, so an oversized chunk
    // costs no memory.
    if (chunk->size > zelpayload::kMaxStoredBytes)
        throw std::runtime_error(zelpayload::TooLongText(chunk->size));
    std::vector<uint8_t> payload;
    recording.GetChunkData(zelchunk::kScorePages, payload);
    std::string why;
    if (!zelpayload::Decompress(payload, text, &why))
        throw std::runtime_error(why);
    return true;
}

[[noreturn]] void ThrowNotXml() {
    throw std::runtime_error("the text is not XML within bounds (" + std::to_string(kMaxXmlNodes) +
                             " nodes, " + std::to_string(kMaxXmlDepth) + " levels)");
}

// The parsed pages tree; false when the chunk is missing, throws when it is damaged or not XML.
bool ReadPagesTree(ZelFile& recording, Tree& tree) {
    std::string text;
    if (!ReadPagesText(recording, text))
        return false;
    // The same guarded parser as the header: the text comes from the file.
    if (!zelheader::FromXml(text, tree))
        ThrowNotXml();
    return true;
}

}  // namespace

bool LoadScorePages(ZelFile& recording, ScorePages& pages) {
    pages.clear();
    try {
        // Read as the header is, without building the tree: every scored call's pages are read
        // when it is indexed.
        std::string text;
        if (!ReadPagesText(recording, text))
            return false;
        ZelHeaderView view;
        if (!view.Parse(text))
            ThrowNotXml();
        const uint32_t forms = view.Find(kFormsPath);
        // Text without this element counts as having no pages and is not logged, while an empty
        // "Forms" gives true with an empty list.
        if (forms == ZelHeaderView::kNone)
            return false;
        // Filled aside and moved over at the end: when the third page throws in ReadForm, the
        // caller gets an empty list, not the first two pages.
        ScorePages read;
        for (uint32_t child = view.FirstChild(forms); child != ZelHeaderView::kNone;
             child = view.NextSibling(child)) {
            if (view.Key(child) != "Form")
                continue;
            auto form = std::make_shared<ZelScoreForm>();
            ReadForm(view, child, *form);
            read.push_back(form);
        }
        pages = std::move(read);
        return true;
    } catch (const std::exception& error) {
        MainLog()->Log("NotationForm - *** ERROR *** Can't read score pages of '%s'. Error: %s\n",
                       recording.GetPath().c_str(), error.what());
        return false;
    }
}

bool SaveScorePages(ZelFile& recording, const ScorePages& pages) {
    try {
        Tree tree;
        Tree& forms = tree.put_child(kFormsPath, Tree());
        for (const auto& page : pages) {
            // Null entries are skipped, so fewer pages may be stored than the list holds.
            if (page)
                WriteForm(forms.add_child("Form", Tree()), *page);
        }
        const std::string text = zelheader::ToXml(tree);
        if (text.size() > zelpayload::kMaxTextBytes)
            throw std::runtime_error(zelpayload::TooLongText(text.size()));
        const std::vector<uint8_t> payload = zelpayload::Compress(text);
        // Empty output means compression failed; returning here leaves the chunk's earlier data in
        // place.
        if (payload.empty())
            return false;
        recording.SetChunkData(zelchunk::kScorePages, payload);
        return true;
    } catch (const std::exception& error) {
        MainLog()->Log("NotationForm - *** ERROR *** Can't store score pages in '%s'. Error: %s\n",
                       recording.GetPath().c_str(), error.what());
        return false;
    }
}

bool ScoredTitles(ZelFile& recording, std::vector<std::string>& titles) {
    titles.clear();
    try {
        Tree tree;
        if (!ReadPagesTree(recording, tree))
            return false;
        const auto forms = tree.get_child_optional(kFormsPath);
        if (!forms)
            return false;
        std::vector<std::string> found;
        // Takes a title from any child and does not look for "Questions", so it can list titles of
        // pages that LoadScorePages refuses. Repeated titles are kept.
        for (const auto& entry : *forms) {
            const std::string title = entry.second.get<std::string>("Title", "");
            if (!title.empty())
                found.push_back(title);
        }
        titles = std::move(found);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

ZelScoreFormPtr FindScorePage(ZelFile& recording, const std::string& title) {
    ScorePages pages;
    // The result can be ignored because a failed load leaves the list empty, and the search then
    // ends in null.
    LoadScorePages(recording, pages);
    for (const auto& page : pages) {
        if (page->GetTitle() == title)
            return page;
    }
    return nullptr;
}

bool PutScorePage(ZelFile& recording, const std::string& title, const ZelScoreFormPtr& form) {
    ScorePages pages;
    LoadScorePages(recording, pages);
    bool replaced = false;
    for (auto& page : pages) {
        // The match uses the title argument, but the stored page carries the form's own title. The
        // two must agree, or the next call with this title will not find the page and will append
        // another.
        if (page->GetTitle() == title) {
            // A null form removes the page, because SaveScorePages skips nulls.
            page = form;
            replaced = true;
            // With duplicate titles the first page alone is replaced, the same one FindScorePage
            // returns.
            break;
        }
    }
    if (!replaced)
        pages.push_back(form);
    return SaveScorePages(recording, pages);
}

}  // namespace zelscore
