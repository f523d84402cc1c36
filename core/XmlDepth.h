#pragma once

#include <cstddef>
#include <string_view>

// The XML reader recurses once per nesting level, so an outside text with tens of thousands of
// nested elements would overflow the stack. Every XML text from outside is measured here first.
inline constexpr int kMaxXmlDepth = 256;
// Each element, attribute and comment becomes a tree node of a few hundred bytes: a small text
// of many empty elements would take gigabytes. Far more than any header, score page or settings
// file holds.
inline constexpr size_t kMaxXmlNodes = 100000;

// True when no element of the text nests deeper than `limit`. Scans the text exactly as the
// reader does, since any difference lets elements the reader parses go uncounted: comments,
// CDATA sections, processing instructions, declarations (the document type with its internal
// subset) and quoted attribute values cannot open or close an element, and a quote anywhere
// else is an ordinary character. The reader stops at a zero byte and at a tag it cannot scan,
// and so does the count.
// Also false when the text would make more than `maxNodes` tree nodes.
bool XmlDepthWithin(std::string_view text, int limit = kMaxXmlDepth,
                    size_t maxNodes = kMaxXmlNodes);
