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

// Past a document type declaration as the reader skips it: at the first '>' outside square
// brackets. Quotes mean nothing to the reader here, so they must not here either: a quote that
// hid a '>' from this count would hide the elements after it, which the reader does parse.
size_t PastDoctype(std::string_view text, size_t at) {
    int brackets = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') {
            ++brackets;
        } else if (c == ']' && brackets > 0) {
            --brackets;
        } else if (c == '>' && brackets == 0) {
            return i + 1;
        }
    }
    return text.size();
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The reader's name characters: quotes, '<' and '=' are ordinary characters of an element name.
bool IsElementNameChar(char c) {
    return !IsXmlSpace(c) && c != '/' && c != '>' && c != '?';
}

bool IsAttributeNameChar(char c) {
    return IsElementNameChar(c) && c != '<' && c != '=' && c != '!';
}

size_t SkipSpace(std::string_view text, size_t at) {
    while (at < text.size() && IsXmlSpace(text[at]))
        ++at;
    return at;
}

enum class StartTag { kOpens, kCloses, kBroken };

// A start tag from just after its '<', as the reader scans it: a name, attributes whose values
// are quoted (the only place a quote matters), then '>' or "/>". `at` ends past the tag. A tag
// the reader cannot scan ends the reading there.
StartTag ScanStartTag(std::string_view text, size_t& at, size_t& attributes) {
    const size_t name = at;
    while (at < text.size() && IsElementNameChar(text[at]))
        ++at;
    if (at == name)
        return StartTag::kBroken;
    at = SkipSpace(text, at);
    while (at < text.size() && IsAttributeNameChar(text[at])) {
        while (at < text.size() && IsAttributeNameChar(text[at]))
            ++at;
        at = SkipSpace(text, at);
        if (at >= text.size() || text[at] != '=')
            return StartTag::kBroken;
        at = SkipSpace(text, at + 1);
        if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
            return StartTag::kBroken;
        const size_t close = text.find(text[at], at + 1);
        if (close == std::string_view::npos)
            return StartTag::kBroken;
        ++attributes;
        at = SkipSpace(text, close + 1);
    }
    if (at < text.size() && text[at] == '>') {
        ++at;
        return StartTag::kOpens;
    }
    if (at + 1 < text.size() && text[at] == '/' && text[at + 1] == '>') {
        at += 2;
        return StartTag::kCloses;
    }
    return StartTag::kBroken;
}

}  // namespace

bool XmlDepthWithin(std::string_view text, int limit, size_t maxNodes) {
    // The reader stops at the first zero byte.
    text = text.substr(0, text.find('\0'));
    int depth = 0;
    size_t nodes = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('<', i);
        if (open == std::string_view::npos)
            break;
        if (StartsWith(text, open, "<!--")) {
            if (++nodes > maxNodes)
                return false;
            i = Past(text, open + 4, "-->");
        } else if (StartsWith(text, open, "<![CDATA[")) {
            i = Past(text, open + 9, "]]>");
        } else if (StartsWith(text, open, "<?")) {
            i = Past(text, open + 2, "?>");
        } else if (StartsWith(text, open, "<!DOCTYPE") && open + 9 < text.size() &&
                   IsXmlSpace(text[open + 9])) {
            i = PastDoctype(text, open + 9);
        } else if (StartsWith(text, open, "<!")) {
            // Any other declaration ends at its first '>', whatever comes before it.
            i = Past(text, open + 2, ">");
        } else if (StartsWith(text, open, "</")) {
            if (depth > 0)
                --depth;
            i = Past(text, open + 2, ">");
        } else {
            size_t at = open + 1;
            size_t attributes = 0;
            const StartTag tag = ScanStartTag(text, at, attributes);
            if (tag == StartTag::kBroken)
                return true;  // the reader fails here, before it nests any deeper
            // The element, its attributes and the node that holds them.
            nodes += 1 + attributes + (attributes > 0 ? 1 : 0);
            if (nodes > maxNodes || (tag == StartTag::kOpens && ++depth > limit))
                return false;
            i = at;
        }
    }
    return true;
}
