#include "core/XmlDepth.h"

namespace {

bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
    return text.compare(at, prefix.size(), prefix) == 0;
}

// Position just past `end` at or after `from`, or the text's size when it never comes.
size_t Past(std::string_view text, size_t from, std::string_view end) {
    const size_t found = text.find(end, from);
    return found == std::string_view::npos ? text.size() : found + end.size();
}

// Past a document type declaration, whose internal subset may hold '>' in brackets and quotes.
size_t PastDoctype(std::string_view text, size_t at) {
    int brackets = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, i + 1);
            if (close == std::string_view::npos)
                return text.size();
            i = close;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return i + 1;
        }
    }
    return text.size();
}

}  // namespace

bool XmlDepthWithin(std::string_view text, int limit) {
    int depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('<', i);
        if (open == std::string_view::npos)
            break;
        if (StartsWith(text, open, "<!--")) {
            i = Past(text, open + 4, "-->");
        } else if (StartsWith(text, open, "<![CDATA[")) {
            i = Past(text, open + 9, "]]>");
        } else if (StartsWith(text, open, "<?")) {
            i = Past(text, open + 2, "?>");
        } else if (StartsWith(text, open, "<!")) {
            i = PastDoctype(text, open + 2);
        } else if (StartsWith(text, open, "</")) {
            if (depth > 0)
                --depth;
            i = Past(text, open + 2, ">");
        } else {
            // A start tag: its attribute values may hold '>' and "/>".
            size_t at = open + 1;
            bool selfClosing = false;
            while (at < text.size() && text[at] != '>') {
                const char c = text[at];
                if (c == '"' || c == '\'') {
                    const size_t close = text.find(c, at + 1);
                    at = close == std::string_view::npos ? text.size() : close + 1;
                    continue;
                }
                selfClosing = c == '/';
                ++at;
            }
            if (!selfClosing && ++depth > limit)
                return false;
            i = at + 1;
        }
    }
    return true;
}
