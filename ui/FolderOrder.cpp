/*
 * Orders folder paths by their parts instead of as whole strings. Plain string order would put
 * "a-b" between "a" and "a/b", because '-' sorts before '/', and so cut a folder off from what
 * lies below it.
 */
#include "ui/FolderOrder.h"

#include <algorithm>
#include <cctype>

#include "core/AppFolders.h"

namespace {

// Empty parts are skipped, so a leading, doubled or trailing slash adds nothing, and an empty
// normalised path gives no components.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> components;
    const std::string normal = NormalisePath(path);
    size_t start = 0;
    while (start <= normal.size()) {
        size_t end = normal.find('/', start);
        if (end == std::string::npos)
            end = normal.size();
        if (end > start)
            components.push_back(normal.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 can be.
int CompareIgnoringCase(const std::string& a, const std::string& b) {
    const size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

namespace folder_order {

bool Less(const std::string& a, const std::string& b) {
    const std::vector<std::string> left = Components(a);
    const std::vector<std::string> right = Components(b);
    const size_t count = std::min(left.size(), right.size());
    for (size_t i = 0; i < count; ++i) {
        const int order = CompareIgnoringCase(left[i], right[i]);
        if (order != 0)
            return order < 0;
        if (left[i] != right[i])
            return left[i] < right[i];
    }
    return left.size() < right.size();
}

std::vector<std::string> Arrange(std::vector<std::string> paths) {
    for (std::string& path : paths)
        path = NormalisePath(path);
    std::stable_sort(paths.begin(), paths.end(), Less);
    // std::unique drops only neighbouring repeats, so the sort has to come first.
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace folder_order
