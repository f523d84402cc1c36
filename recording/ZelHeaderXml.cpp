#include "recording/ZelHeaderXml.h"

#include <boost/property_tree/xml_parser.hpp>
#include <sstream>

#include "core/XmlDepth.h"

namespace zelheader {

std::string ToXml(const ZelHeaderTree& tree) {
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
        tree.swap(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zelheader
