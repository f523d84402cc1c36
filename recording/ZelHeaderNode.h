#pragma once

#include <cstdint>
#include <string>

#include "core/CaseInsensitiveTree.h"
#include "core/TreeNumber.h"
#include "recording/ZelHeaderView.h"

// A node of a header (or of score pages) in its property tree or in the text as read
// (ZelHeaderView), asked the few questions readers of recordings ask: the two answer alike, so
// that one reading serves both.
namespace zelheader {

struct TreeNode {
    const CaseInsensitiveTree& tree;

    std::string Text(const char* path, const char* fallback = "") const {
        return tree.get<std::string>(path, fallback);
    }
    template <typename T>
    T Number(const char* path, T fallback) const {
        return tree_number::Get<T>(tree, path, fallback);
    }
    // Calls f(key, child) for each child of the node at `path`, in order; false when there is no
    // such node.
    template <typename F>
    bool ForEachChild(const char* path, F f) const {
        const auto parent = tree.get_child_optional(path);
        if (!parent)
            return false;
        for (const auto& [key, child] : *parent)
            f(key, TreeNode{child});
        return true;
    }
};

struct ViewNode {
    const ZelHeaderView& view;
    uint32_t node = ZelHeaderView::kRoot;

    std::string Text(const char* path, const char* fallback = "") const {
        const uint32_t found = view.Find(path, node);
        return found == ZelHeaderView::kNone ? std::string(fallback) : view.Data(found);
    }
    template <typename T>
    T Number(const char* path, T fallback) const {
        return view.Number<T>(path, fallback, node);
    }
    template <typename F>
    bool ForEachChild(const char* path, F f) const {
        const uint32_t parent = view.Find(path, node);
        if (parent == ZelHeaderView::kNone)
            return false;
        for (uint32_t child = view.FirstChild(parent); child != ZelHeaderView::kNone;
             child = view.NextSibling(child))
            f(view.Key(child), ViewNode{view, child});
        return true;
    }
};

}  // namespace zelheader
