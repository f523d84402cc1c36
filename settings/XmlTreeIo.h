#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>
#include "core/CaseInsensitiveTree.h"

// Reading and writing the settings tree as XML text, shared by every settings file.
namespace XmlTreeIo {

using Tree = CaseInsensitiveTree;

// Parses XML text; throws boost::property_tree::xml_parser_error. Element texts lose their
// surrounding white space only: runs of spaces inside a value are kept as written.
Tree Parse(const std::string& text);

// The tree as XML with an "utf-8" declaration and two spaces of indentation per level.
std::string Format(const Tree& tree);

}  // namespace XmlTreeIo
