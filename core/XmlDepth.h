#pragma once

#include <string_view>

// The XML reader recurses once per nesting level, so an outside text with tens of thousands of
// nested elements would overflow the stack. Every XML text from outside is measured here first.
inline constexpr int kMaxXmlDepth = 256;

// True when no element of the text nests deeper than `limit`. Scans the text exactly as the
// reader does, since any difference lets elements the reader parses go uncounted: comments,
// CDATA sections, processing instructions, declarations (the document type with its internal
// subset) and quoted attribute values cannot open or close an element, and a quote anywhere
// else is an ordinary character. The reader stops at a zero byte and at a tag it cannot scan,
// and so does the count.
bool XmlDepthWithin(std::string_view text, int limit = kMaxXmlDepth);
