#pragma once

#include <boost/property_tree/ptree.hpp>
#include <string>

#include "core/CaseInsensitiveTree.h"

// The call header tree: node names ignore case; attributes sit below "<xmlattr>".
using ZelHeaderTree = CaseInsensitiveTree;

namespace zelheader {

// The "HDR1" text: an XML declaration, a line break, then each top-level node as a top-level
// element, without indentation.
std::string ToXml(const ZelHeaderTree& tree);

// False when the text is not XML (or nests deeper than any header does, which a hostile file
// could use to exhaust the stack of the recursive parser).
bool FromXml(const std::string& text, ZelHeaderTree& tree);

}  // namespace zelheader
