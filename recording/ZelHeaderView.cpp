/*
 * Turns header XML into a flat vector of nodes linked by index and answers dotted-path lookups on
 * it. Parse discards the previous content, then AddNode walks the parsed document recursively and
 * AddChild appends each node, so the sibling links that Find follows keep document order. Node
 * numbers are positions in m_nodes and belong to one Parse.
 */
#include "recording/ZelHeaderView.h"

#include <boost/property_tree/detail/rapidxml.hpp>
#include <exception>

#include "core/CaseInsensitiveTree.h"
#include "core/XmlDepth.h"

namespace rx = boost::property_tree::detail::rapidxml;

uint32_t ZelHeaderView::AddChild(uint32_t parent, const char* key) {
    const auto index = static_cast<uint32_t>(m_nodes.size());
    m_nodes.push_back(Node{key, {}, kNone, kNone, kNone});
    // Looked up only after push_back, which may move the nodes; the links are indices for the same
    // reason.
    Node& owner = m_nodes[parent];
    if (owner.lastChild == kNone)
        owner.firstChild = index;
    else
        m_nodes[owner.lastChild].nextSibling = index;
    owner.lastChild = index;
    return index;
}

// Node by node as the tree's XML reader builds its tree from the parsed document.
template <typename XmlNode>
void ZelHeaderView::AddNode(const XmlNode* node, uint32_t parent) {
    switch (node->type()) {
        case rx::node_element: {
            const uint32_t element = AddChild(parent, node->name());
            if (node->first_attribute()) {
                const uint32_t attributes = AddChild(element, "<xmlattr>");
                for (auto* attribute = node->first_attribute(); attribute;
                     attribute = attribute->next_attribute()) {
                    const uint32_t value = AddChild(attributes, attribute->name());
                    m_nodes[value].data.assign(attribute->value(), attribute->value_size());
                }
            }
            for (auto* child = node->first_node(); child; child = child->next_sibling())
                AddNode(child, element);
            break;
        }
        case rx::node_data:
        case rx::node_cdata:
            // Appended, not assigned, because a child element splits its parent's text into
            // several nodes: x, a child, then y gives the data xy.
            m_nodes[parent].data.append(node->value(), node->value_size());
            break;
        case rx::node_comment: {
            const uint32_t comment = AddChild(parent, "<xmlcomment>");
            m_nodes[comment].data.assign(node->value(), node->value_size());
            break;
        }
        default:
            break;
    }
}

bool ZelHeaderView::Parse(const std::string& text) {
    m_nodes.clear();
    m_text.clear();
    if (!XmlDepthWithin(text))
        return false;
    try {
        // The parser writes into its input and needs the closing zero, so it gets a copy; the
        // nodes copy their strings out before the buffer goes.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        rx::xml_document<char> document;
        document.parse<rx::parse_comment_nodes>(buffer.data());
        m_nodes.reserve(32);
        // Must come before any AddNode, so that the root gets index 0, which is kRoot.
        m_nodes.push_back(Node{});
        for (auto* child = document.first_node(); child; child = child->next_sibling())
            AddNode(child, kRoot);
    } catch (const std::exception&) {
        // An exception can leave half a tree; once emptied, Find returns kNone for every path.
        m_nodes.clear();
        return false;
    }
    // As in the tree: text outside every element is no part of the header.
    m_nodes[kRoot].data.clear();
    m_text = text;
    return true;
}

uint32_t ZelHeaderView::Find(std::string_view path, uint32_t from) const {
    if (m_nodes.empty() || from == kNone)
        return kNone;
    uint32_t node = from;
    if (path.empty())
        return node;
    size_t begin = 0;
    for (;;) {
        const size_t dot = path.find('.', begin);
        const std::string_view name = path.substr(
            begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
        uint32_t child = m_nodes[node].firstChild;
        // There is no backtracking: with two children named a, of which only the second has a
        // child b, the path a.b gives kNone.
        while (child != kNone && !AsciiEqualNoCase(m_nodes[child].key, name))
            child = m_nodes[child].nextSibling;
        if (child == kNone)
            return kNone;
        node = child;
        if (dot == std::string_view::npos)
            return node;
        begin = dot + 1;
    }
}
