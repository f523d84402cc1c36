#include "recording/ZelHeaderXml.h"

#include <boost/property_tree/xml_parser.hpp>
#include <sstream>

namespace zelheader {
namespace {

constexpr int kMaxDepth = 64;

// Rough element depth: an opening tag deepens, a closing or self-closing tag returns. Good
// enough to refuse pathological nesting before the parser recurses into it.
bool DepthWithin(const std::string& text, int limit) {
    int depth = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '<') {
            const char next = text[i + 1];
            if (next == '/') {
                --depth;
            } else if (next != '?' && next != '!') {
                if (++depth > limit)
                    return false;
            }
        } else if (text[i] == '/' && text[i + 1] == '>') {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::string ToXml(const ZelHeaderTree& tree) {
    std::ostringstream out;
    boost::property_tree::write_xml(
        out, tree, boost::property_tree::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
    return out.str();
}

bool FromXml(const std::string& text, ZelHeaderTree& tree) {
    if (!DepthWithin(text, kMaxDepth))
        return false;
    try {
        std::istringstream in(text);
        ZelHeaderTree parsed;
        boost::property_tree::read_xml(in, parsed);
        tree.swap(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zelheader
