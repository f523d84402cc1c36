#include "recording/ZelHeaderXml.h"

#include <boost/property_tree/xml_parser.hpp>
#include <sstream>

#include "core/XmlDepth.h"

namespace zelheader {

std::string ToXml(const ZelHeaderTree& tree) {
    // Text of the root itself would be written outside every element, and the header could not
    // be read again: it is left out.
    if (!tree.data().empty()) {
        ZelHeaderTree copy = tree;
        copy.data().clear();
        return ToXml(copy);
    }
    std::ostringstream out;
    boost::property_tree::write_xml(
        out, tree, boost::property_tree::xml_writer_make_settings<std::string>(' ', 0, "utf-8"));
    return out.str();
}

bool FromXml(const std::string& text, ZelHeaderTree& tree) {
    if (!XmlDepthWithin(text))
        return false;
    try {
        std::istringstream in(text);
        ZelHeaderTree parsed;
        boost::property_tree::read_xml(in, parsed);
        // A CDATA section outside every element lands in the root's own text, which no save
        // could write back; it is no part of the header.
        parsed.data().clear();
        tree.swap(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zelheader
