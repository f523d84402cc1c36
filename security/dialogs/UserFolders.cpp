/*
 * Reads folder paths from the index database and nests them into a tree. Both forms of
 * ReadIndexFolders end in RunFolderQuery, which binds the values, runs the statement and turns an
 * exception into an empty list. BuildFolderTree needs no database: it orders the paths so that
 * Insert finds each ancestor already placed, then sorts the siblings.
 */
#include "UserFolders.h"

#include <algorithm>

#include "db/ODBCClient.h"
#include "index/ZelCallsDatabase.h"
#include "index/ZelDBCache.h"

namespace {

constexpr size_t kLongestPath = ZelCallsDatabase::kPathBytes;

std::vector<std::string> RunFolderQuery(ZelCallsDatabase& database, const std::string& sql,
                                        const std::vector<std::string>& values) {
    std::vector<std::string> folders;
    // The index service's connection is shared: a statement on it waits for the service's pass.
    std::unique_lock<std::recursive_mutex> connection;
    if (auto* service = dynamic_cast<ZelDBCache*>(&database))
        connection = service->UseConnection();
    try {
        auto statement = ODBCClient::AllocStatement(database.GetConnection());
        // ODBC reads bound indicators at execution, so the vector has its full size from the start
        // and must not grow after the binding.
        std::vector<SQLLEN> indicators(values.size());
        SQLRETURN rc = ODBCClient::Prepare(*statement, sql);
        for (size_t i = 0; ODBCClient::Succeeded(rc) && i < values.size(); ++i)
            rc = ODBCClient::BindTextParameter(*statement, static_cast<SQLUSMALLINT>(i + 1),
                                               values[i], indicators[i]);
        if (ODBCClient::Succeeded(rc))
            rc = ODBCClient::Execute(*statement);
        while (ODBCClient::Succeeded(rc) &&
               ODBCClient::Succeeded(rc = SQLFetch(statement->Handle()))) {
            std::string path;
            if (ODBCClient::GetText(*statement, kLongestPath, path))
                folders.push_back(path);
        }
    } catch (const std::exception&) {
        folders.clear();  // the connection is gone; the tree stays empty
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

// The separator check keeps "/ab" from counting as below "/a". The root is a case apart because it
// already ends in the separator.
bool IsBelow(const std::string& path, const std::string& ancestor) {
    if (ancestor == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > ancestor.size() + 1 && path.compare(0, ancestor.size(), ancestor) == 0 &&
           path[ancestor.size()] == '/';
}

// Goes down to the deepest listed ancestor; false means that no node here is one and the caller
// must add the path. If "/a" is listed and "/a/b" is not, "/a/b/c" goes under "/a" with skip 3 and
// the label "b/c".
bool Insert(std::vector<FolderNode>& nodes, const std::string& path) {
    for (FolderNode& node : nodes) {
        if (IsBelow(path, node.path)) {
            if (!Insert(node.children, path)) {
                const size_t skip = node.path == "/" ? 1 : node.path.size() + 1;
                node.children.push_back({path, path.substr(skip), {}});
            }
            return true;
        }
    }
    return false;
}

// Siblings share their parent's path as a prefix, so sorting by path also sorts by label.
void SortByLabel(std::vector<FolderNode>& nodes) {
    std::sort(nodes.begin(), nodes.end(),
              [](const FolderNode& a, const FolderNode& b) { return a.path < b.path; });
    for (FolderNode& node : nodes)
        SortByLabel(node.children);
}

}  // namespace

std::vector<std::string> ReadIndexFolders(ZelCallsDatabase& database) {
    return RunFolderQuery(database, "SELECT [path] FROM [folders];", {});
}

std::vector<std::string> ReadIndexFolders(ZelCallsDatabase& database,
                                          const std::vector<std::string>& limitTo) {
    // An empty limit means no folders, not all of them; it would also leave the WHERE clause
    // without a condition.
    if (limitTo.empty())
        return {};
    // A folder itself, or any path that starts with it and a separator: those sort between
    // "<folder>/" and "<folder>0" ('0' follows '/'), so no pattern characters are involved.
    std::string sql = "SELECT [path] FROM [folders] WHERE ";
    std::vector<std::string> values;
    for (const std::string& folder : limitTo) {
        // For "/a" the bounds are "/a/" and "/a0": "/a/b" lies between them, "/ab" does not. The
        // root gets "/" and "0".
        const std::string prefix = folder == "/" ? folder : folder + "/";
        std::string after = prefix;
        after.back() = '0';
        if (!values.empty())
            sql += " OR ";
        sql += "[path] = ? OR ([path] > ? AND [path] < ?)";
        values.insert(values.end(), {folder, prefix, after});
    }
    return RunFolderQuery(database, sql + ";", values);
}

std::vector<FolderNode> BuildFolderTree(std::vector<std::string> paths) {
    // Shorter paths first, so that every ancestor is in place before its descendants.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<FolderNode> roots;
    for (const std::string& path : paths)
        if (!Insert(roots, path))
            roots.push_back({path, path, {}});
    SortByLabel(roots);
    return roots;
}
