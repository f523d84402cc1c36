#pragma once

#include <string_view>

// The XML reader recurses once per nesting level, so an outside text with tens of thousands of
// nested elements would overflow the stack. Every XML text from outside is measured here first.
inline constexpr int kMaxXmlDepth = 256;

// True when no element of the text nests deeper than `limit`. Follows the XML syntax the reader
// follows: comments, CDATA sections, processing instructions, the document type (with its
// internal subset) and quoted attribute values cannot open or close an element.
bool XmlDepthWithin(std::string_view text, int limit = kMaxXmlDepth);
