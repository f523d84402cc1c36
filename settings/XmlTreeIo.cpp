#include "XmlTreeIo.h"

#include <boost/property_tree/xml_parser.hpp>
#include <sstream>

#include "core/XmlDepth.h"

namespace XmlTreeIo {

namespace {

const char* const kWhiteSpace = " \t\r\n";

void TrimTexts(Tree& node) {
    std::string& text = node.data();
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) {
        text.clear();
    } else {
        text.erase(text.find_last_not_of(kWhiteSpace) + 1);
        text.erase(0, first);
    }
    for (auto& child : node) {
        // Attribute values are kept as written.
        if (child.first != "<xmlattr>")
            TrimTexts(child.second);
    }
}

}  // namespace

Tree Parse(const std::string& text) {
    // The parser's own trimming also folds white space inside values, which would change
    // stored paths and names; trimming is done here instead.
    if (!XmlDepthWithin(text))
        throw boost::property_tree::xml_parser_error("elements nested too deeply", "", 0);
    std::istringstream in(text);
    Tree tree;
    boost::property_tree::read_xml(in, tree);
    // A CDATA section outside every element lands in the root's own text, which a save would
    // write outside every element, leaving a file that no longer reads.
    tree.data().clear();
    TrimTexts(tree);
    return tree;
}

std::string Format(const Tree& tree) {
    if (!tree.data().empty()) {  // see Parse
        Tree copy = tree;
        copy.data().clear();
        return Format(copy);
    }
    std::ostringstream out;
    boost::property_tree::write_xml(
        out, tree, boost::property_tree::xml_writer_make_settings<std::string>(' ', 2, "utf-8"));
    return out.str();
}

}  // namespace XmlTreeIo
