#include "tools/common/Annotations.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <ctime>
#include <sstream>

#include "recording/ZelFile.h"
#include "recording/ZelHeaderXml.h"
#include "recording/ZelPayload.h"

namespace annotations {
namespace {

template <typename T>
T Number(const ZelHeaderTree& tree, const char* path, T def) {
    try {
        return tree.get<T>(path, def);
    } catch (const std::exception&) {
        return def;
    }
}

bool ReadPayload(ZelFile& file, const char* tag, std::string& text) {
    text.clear();
    if (!file.FindChunk(tag))
        return false;
    try {
        std::vector<uint8_t> payload;
        file.GetChunkData(tag, payload);
        return zelpayload::Decompress(payload, text);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::vector<Bookmark> ReadBookmarks(const ZelFile& file) {
    std::vector<Bookmark> bookmarks;
    const ZelHeaderTree header = file.GetHeaderTree();
    const auto list = header.get_child_optional("Bookmarks");
    if (!list)
        return bookmarks;
    for (const auto& [name, node] : *list) {
        if (!boost::iequals(name, "Bookmark"))
            continue;
        Bookmark mark;
        mark.name = node.get<std::string>("<xmlattr>.name", "Bookmark");
        mark.start = Number<int64_t>(node, "<xmlattr>.start", -1);
        mark.end = Number<int64_t>(node, "<xmlattr>.end", -1);
        if (mark.start != mark.end)
            bookmarks.push_back(mark);
    }
    return bookmarks;
}

void WriteBookmarks(ZelFile& file, const std::vector<Bookmark>& bookmarks) {
    ZelHeaderTree header = file.GetHeaderTree();
    header.erase("Bookmarks");
    ZelHeaderTree& list = header.add_child("Bookmarks", ZelHeaderTree());
    for (const Bookmark& mark : bookmarks) {
        if (mark.start >= mark.end)
            continue;
        ZelHeaderTree& node = list.add_child("Bookmark", ZelHeaderTree());
        node.put("<xmlattr>.name", mark.name);
        node.put("<xmlattr>.start", std::to_string(mark.start));
        node.put("<xmlattr>.end", std::to_string(mark.end));
    }
    file.SetHeaderTree(header);
}

std::string LogLine(int64_t time, const std::string& text) {
    const time_t t = static_cast<time_t>(time);
    struct tm local {};
    localtime_r(&t, &local);
    char stamp[64];
    snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string line = stamp + text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    return line;
}

bool ReadLog(ZelFile& file, std::string& text) {
    if (!file.FindChunk("LOG1")) {
        text.clear();
        return true;
    }
    const ZelFile::ChunkInfo* chunk = file.FindChunk("LOG1");
    if (chunk->size == 0 && chunk->data.empty()) {
        text.clear();
        return true;
    }
    return ReadPayload(file, "LOG1", text);
}

void WriteLog(ZelFile& file, const std::string& text) {
    file.SetChunkData("LOG1", zelpayload::Compress(text));
}

bool ReadScorePages(ZelFile& file, std::vector<ScorePage>& pages) {
    pages.clear();
    std::string xml;
    if (!ReadPayload(file, "SCR1", xml))
        return false;
    // The header reader refuses pathological nesting; names are then compared exactly.
    ZelHeaderTree tree;
    if (!zelheader::FromXml(xml, tree))
        return false;
    const auto forms = tree.get_child_optional("Score.Forms");
    if (!forms)
        return false;
    for (const auto& [name, form] : *forms) {
        if (name != "Form")
            continue;
        ScorePage page;
        page.title = form.get<std::string>("Title", "");
        page.scoredBy = form.get<std::string>("ScoredBy", "");
        page.scoredDate = Number<int64_t>(form, "ScoredDate", 0);
        const auto questions = form.get_child_optional("Questions");
        if (!questions)
            return false;
        for (const auto& [qname, q] : *questions) {
            if (qname != "Question")
                continue;
            ScoreQuestion question;
            question.text = q.get<std::string>("Question", "");
            question.type = Number<int>(q, "Type", 0);
            if (question.type != 0 && question.type != 1)
                question.type = 0;
            question.weight = Number<int>(q, "Weight", 1);
            question.answer = Number<int>(q, "Answer", -1);
            page.questions.push_back(question);
        }
        pages.push_back(page);
    }
    return true;
}

bool WriteScorePages(ZelFile& file, const std::vector<ScorePage>& pages) {
    boost::property_tree::ptree tree;
    boost::property_tree::ptree& forms = tree.put_child("Score.Forms", {});
    for (const ScorePage& page : pages) {
        boost::property_tree::ptree form;
        form.put("Title", page.title);
        form.put("ScoredBy", page.scoredBy);
        form.put("ScoredDate", page.scoredDate);
        boost::property_tree::ptree& questions = form.put_child("Questions", {});
        for (const ScoreQuestion& q : page.questions) {
            boost::property_tree::ptree node;
            node.put("Question", q.text);
            node.put("Type", q.type);
            node.put("Weight", q.weight);
            if (q.answer >= 0)
                node.put("Answer", q.answer);
            questions.add_child("Question", node);
        }
        forms.add_child("Form", form);
    }
    std::ostringstream out;
    boost::property_tree::write_xml(
        out, tree, boost::property_tree::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
    const std::vector<uint8_t> payload = zelpayload::Compress(out.str());
    if (payload.empty())
        return false;
    file.SetChunkData("SCR1", payload);
    return true;
}

double ScorePercent(const ScorePage& page) {
    double points = 0;
    int64_t maximum = 0;
    for (const ScoreQuestion& q : page.questions) {
        if (q.answer < 0)
            continue;
        const double fraction = q.type == 1 ? q.answer * 0.25 : (q.answer == 0 ? 1.0 : 0.0);
        points += fraction * q.weight;
        maximum += q.weight;
    }
    return maximum == 0 ? 0.0 : points * 100.0 / static_cast<double>(maximum);
}

}  // namespace annotations
