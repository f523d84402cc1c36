/*
 * Keeps a list of recording paths in an XML file and brings it into one fixed order. Loading and
 * saving both pass the names through SortedFileNames, so a list comes out normalised, sorted and
 * without exact duplicates whichever way it went. Appending is a load, a join and a full save.
 * Exceptions are caught and logged here, and callers see only true or false.
 */
#include "lists/ZelFileList.h"

#include <QString>
#include <algorithm>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "core/AppFolders.h"
#include "core/DurableFiles.h"
#include "core/QmLogger.h"
#include "core/XmlDepth.h"

namespace pt = boost::property_tree;

namespace {

constexpr int kFileVersion = 1;
// A list names many more recordings than any settings file holds nodes: each name is an
// element and an attribute. Still a bound, so that a crafted small file cannot take gigabytes.
constexpr size_t kMaxListNodes = 4'000'000;

// The strings are decoded as UTF-8 first, so letters outside ASCII also compare without case. The
// result is negative, zero or positive.
int CompareIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

}  // namespace

std::vector<std::string> SortedFileNames(std::vector<std::string> names) {
    for (std::string& name : names)
        name = NormalisePath(name);
    // Recordings whose names differ only in letter case are different files here: both stay.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // The byte order breaks ties, which puts identical names side by side for std::unique. For
        // example "a.wav", "A.wav", "a.wav" sorts to "A.wav", "a.wav", "a.wav" and ends as two
        // names; with ties left open, the two equal ones could stay apart and both survive.
        const int order = CompareIgnoringCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// On failure the names are left empty, so the caller's earlier content is lost either way.
bool LoadFileList(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    try {
        std::ifstream stream(path, std::ios::binary);
        if (!stream.is_open())
            throw std::runtime_error("File not found");
        const std::string text((std::istreambuf_iterator<char>(stream)),
                               std::istreambuf_iterator<char>());
        // The check runs on the raw text because read_xml builds the whole tree in memory.
        if (!XmlDepthWithin(text, kMaxXmlDepth, kMaxListNodes))
            throw std::runtime_error("Too many elements");
        std::istringstream in(text);
        pt::ptree tree;
        pt::read_xml(in, tree);
        tree.get<int>("ZelFileList.<xmlattr>.version");  // required and numeric
        std::vector<std::string> read;
        // A missing Files element throws and fails the load, while an empty one gives an empty
        // list and true.
        for (const auto& [key, child] : tree.get_child("ZelFileList.Files")) {
            if (key != "File")
                continue;
            const std::string name = child.get<std::string>("<xmlattr>.name", "");
            if (!name.empty())
                read.push_back(name);
        }
        names = SortedFileNames(std::move(read));
        return true;
    } catch (const std::exception& error) {
        names.clear();
        MainLog()->Log("FileListFile - *** ERROR *** Exception '%s' while loading file '%s'.\n",
                       error.what(), path.c_str());
    } catch (...) {
        names.clear();
        MainLog()->Log("FileListFile - *** ERROR *** while loading file '%s'.\n", path.c_str());
    }
    return false;
}

bool SaveFileList(const std::vector<std::string>& names, const std::string& path) {
    try {
        pt::ptree tree;
        tree.put("ZelFileList.<xmlattr>.version", kFileVersion);
        pt::ptree& files = tree.put_child("ZelFileList.Files", pt::ptree());
        for (const std::string& name : SortedFileNames(names)) {
            pt::ptree file;
            file.put("<xmlattr>.name", name);
            // add_child keeps siblings with the same key; put_child would replace the previous
            // File, leaving only the last name.
            files.add_child("File", file);
        }
        std::ostringstream text;
        pt::write_xml(text, tree, pt::xml_writer_make_settings<std::string>(' ', 2));
        // The XML is complete in memory before this call, so an error while building it leaves the
        // existing file untouched.
        durable::ReplaceFileVia(
            NormalisePath(path), text.str(), "FL_", [](const std::string& temporary) {
                MainLog()->Log("FileListFile - Saving ZelFileList to temp file '%s'.\n",
                               temporary.c_str());
            });
        return true;
    } catch (const std::exception& error) {
        MainLog()->Log("FileListFile - *** ERROR *** Exception '%s' while saving file '%s'.\n",
                       error.what(), path.c_str());
    } catch (...) {
        MainLog()->Log("FileListFile - *** ERROR *** while saving file '%s'.\n", path.c_str());
    }
    return false;
}

bool AppendToFileList(const std::vector<std::string>& names, const std::string& path) {
    std::vector<std::string> all;
    // A list that cannot be loaded, even because it does not exist yet, stops here, so it is not
    // overwritten with just the new names.
    if (!LoadFileList(path, all))
        return false;
    all.insert(all.end(), names.begin(), names.end());
    return SaveFileList(all, path);
}
