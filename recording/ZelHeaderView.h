#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/TreeNumber.h"

// A call header as it was read, for looking values up before (or instead of) building its tree.
// The indexer reads a dozen values of every recording and changes none; building the whole
// property tree for that cost more than all the rest of reading the file. Every lookup gives what
// the tree that zelheader::FromXml builds from the same text gives: the same parser reads it,
// and its nodes are the tree's nodes, attributes under "<xmlattr>" and comments as
// "<xmlcomment>", names compared ignoring the case of ASCII letters.
class ZelHeaderView {
public:
    static constexpr uint32_t kRoot = 0;
    static constexpr uint32_t kNone = UINT32_MAX;

    // False for a text FromXml would refuse.
    bool Parse(const std::string& text);
    // The text it was parsed from, to build the tree from when it is needed after all.
    const std::string& Text() const { return m_text; }

    // The node at a dotted path below `from`, as the tree's get_child_optional finds it: at each
    // step the first child of that name. kNone when there is none.
    uint32_t Find(std::string_view path, uint32_t from = kRoot) const;
    // The node's text, as the tree's data().
    const std::string& Data(uint32_t node) const { return m_nodes[node].data; }
    const std::string& Key(uint32_t node) const { return m_nodes[node].key; }
    uint32_t FirstChild(uint32_t node) const { return m_nodes[node].firstChild; }
    uint32_t NextSibling(uint32_t node) const { return m_nodes[node].nextSibling; }
    // tree_number::Get on the node at the path.
    template <typename T>
    T Number(std::string_view path, T fallback, uint32_t from = kRoot) const {
        const uint32_t node = Find(path, from);
        T value{};
        return node != kNone && tree_number::Parse(Data(node), value) ? value : fallback;
    }

private:
    struct Node {
        std::string key;
        std::string data;
        uint32_t firstChild = kNone;
        uint32_t lastChild = kNone;
        uint32_t nextSibling = kNone;
    };

    uint32_t AddChild(uint32_t parent, const char* key);
    template <typename XmlNode>
    void AddNode(const XmlNode* node, uint32_t parent);

    std::string m_text;
    std::vector<Node> m_nodes;
};
