/*
 * Converts a call filter to and from its XML file by way of a Boost property tree. Save builds the
 * tree, leaving out criteria that stand at "any", renders it in memory and then replaces the file.
 * Load resets the object, checks the nesting depth, parses the text and lets ReadTree fill the
 * fields. The reading helpers throw on bad values, and Load turns that into a log line, a cleared
 * filter and false. The display name and the file list are not written.
 */
#include "index/ZelFilterConfig.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>

#include "core/DurableFiles.h"
#include "core/QmLogger.h"
#include "core/XmlDepth.h"

namespace pt = boost::property_tree;

namespace {

// Written by BuildTree and the lowest version ReadTree accepts. Raising it makes files saved until
// then unreadable unless ReadTree is changed too.
constexpr int kFileVersion = 1;

// The flags in the order they are written, each with its element name.
struct FlagEntry {
    const char* path;
    // A pointer to member lets BuildTree and ReadTree share one table, so a flag added to kFlags
    // is both written and read.
    int ZelFilterConfig::*field;
};
constexpr FlagEntry kFlags[] = {
    {"ZelFilter.Important.<xmlattr>.value", &ZelFilterConfig::important},
    {"ZelFilter.Encrypted.<xmlattr>.value", &ZelFilterConfig::encrypted},
    {"ZelFilter.HasError.<xmlattr>.value", &ZelFilterConfig::hasError},
    {"ZelFilter.HasNotes.<xmlattr>.value", &ZelFilterConfig::hasNotes},
    {"ZelFilter.HasComment.<xmlattr>.value", &ZelFilterConfig::hasComment},
    {"ZelFilter.Silenced.<xmlattr>.value", &ZelFilterConfig::silenced},
};

// Writes "Match" when the match text is set, else "Mask" when that is.
void PutMatchOrMask(pt::ptree& tree, const std::string& element, const std::string& match,
                    const std::string& mask) {
    // The match text wins: when both are set, the mask is not saved. ReadTree follows the same
    // precedence.
    if (!match.empty()) {
        tree.put(element + ".Match", match);
    } else if (!mask.empty()) {
        tree.put(element + ".Mask", mask);
    }
}

// Zero is a real limit and gets written; a negative one is left out and comes back as -1. Limits
// of -1 and 30 give just max="30".
void PutLimits(pt::ptree& tree, const std::string& element, int32_t min, int32_t max) {
    if (min >= 0)
        tree.put(element + ".<xmlattr>.min", min);
    if (max >= 0)
        tree.put(element + ".<xmlattr>.max", max);
}

// Collects the texts of the direct children called `name`, in file order. Other children, such as
// the attribute node, are passed over, and a missing parent gives an empty list.
std::vector<std::string> ChildTexts(const pt::ptree& tree, const std::string& parent,
                                    const std::string& name) {
    std::vector<std::string> texts;
    if (const auto node = tree.get_child_optional(parent)) {
        for (const auto& [key, child] : *node) {
            if (key == name)
                texts.push_back(child.data());
        }
    }
    return texts;
}

pt::ptree BuildTree(const ZelFilterConfig& config) {
    pt::ptree tree;
    tree.put("ZelFilter.<xmlattr>.version", kFileVersion);
    if (!config.folders.empty()) {
        // Stored along with the folders, so a recursive flag without folders reads back as false.
        tree.put("ZelFilter.Path.<xmlattr>.recursive", config.recursive);
        // Uses add because put would overwrite the one existing Folder node, leaving the last
        // folder alone in the file.
        for (const std::string& folder : config.folders)
            tree.add("ZelFilter.Path.Folder", folder);
    }
    if (!config.fileMask.empty())
        tree.put("ZelFilter.FileMask.<xmlattr>.value", config.fileMask);
    if (config.callDirection == ZelFilterConfig::kIncoming) {
        tree.put("ZelFilter.CallDirection.<xmlattr>.value", "incoming");
    } else if (config.callDirection == ZelFilterConfig::kOutgoing) {
        tree.put("ZelFilter.CallDirection.<xmlattr>.value", "outgoing");
    }
    const int type = config.timeFrameType;
    if (type != 0)
        tree.put("ZelFilter.TimeFrame.<xmlattr>.type", type);
    // The stored instants matter for types 10 to 13 alone: 10 writes both ends, 11 and 13 the
    // start, 12 the end. Relative types such as 3 write neither.
    if (type == 10 || type == 11 || type == 13)
        tree.put("ZelFilter.TimeFrame.<xmlattr>.from", config.timeFrameFrom);
    if (type == 10 || type == 12)
        tree.put("ZelFilter.TimeFrame.<xmlattr>.to", config.timeFrameTo);
    if (!config.exactExtensions.empty()) {
        pt::ptree& extensions = tree.put_child("ZelFilter.Extensions", pt::ptree());
        for (const std::string& extension : config.exactExtensions)
            extensions.add("Exact", extension);
    } else if (!config.extensionMask.empty()) {
        tree.put("ZelFilter.Extensions.Mask", config.extensionMask);
    }
    PutMatchOrMask(tree, "ZelFilter.CallerID", config.callerIdMatch, config.callerIdMask);
    PutMatchOrMask(tree, "ZelFilter.DialledID", config.dialledIdMatch, config.dialledIdMask);
    PutLimits(tree, "ZelFilter.RingTime", config.ringTimeMin, config.ringTimeMax);
    PutLimits(tree, "ZelFilter.Duration", config.durationMin, config.durationMax);
    for (const FlagEntry& flag : kFlags) {
        const int value = config.*flag.field;
        // -1 means "any" and writes nothing; otherwise the flag is stored as true or false.
        if (value != -1)
            tree.put(flag.path, value != 0);
    }
    return tree;
}

// A whole decimal number of type T, or `fallback` when the file leaves it out. Anything else
// (text, a fraction, a value out of range) is an error naming the element: a filter that
// silently lost a limit would match every call.
template <typename T>
T Number(const pt::ptree& tree, const std::string& path, T fallback) {
    // Fetched as text, because a typed get_optional gives the same empty result for a missing
    // value and an unreadable one, and those two must be told apart.
    const auto text = tree.get_optional<std::string>(path);
    if (!text)
        return fallback;
    const std::string value = *text;
    size_t begin = value.find_first_not_of(" \t\r\n");
    size_t end = value.find_last_not_of(" \t\r\n");
    // Surrounding blanks are allowed. A text of blanks alone becomes empty here and is refused
    // below.
    const std::string digits =
        begin == std::string::npos ? "" : value.substr(begin, end - begin + 1);
    // strtoll sets errno on overflow but doesn't reset it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* stop = nullptr;
    const long long number = std::strtoll(digits.c_str(), &stop, 10);
    // "12.5" fails because parsing stops at the dot. "3000000000" parses as a long long but
    // exceeds the int32_t maximum of 2147483647, so it fails for a ring time and passes for an
    // instant.
    if (digits.empty() || *stop != '\0' || errno == ERANGE ||
        number < static_cast<long long>(std::numeric_limits<T>::min()) ||
        number > static_cast<long long>(std::numeric_limits<T>::max()))
        throw ZelFilterConfig::Exception("Filter - invalid number in " + path);
    return static_cast<T>(number);
}

// "true"/"false" (or 1/0) when present; an unreadable value is an error naming the element.
std::optional<bool> Flag(const pt::ptree& tree, const std::string& path) {
    // Two lookups separate the cases: the first finds out whether the element is there, the second
    // whether it reads as a bool.
    if (!tree.get_optional<std::string>(path))
        return std::nullopt;
    const auto value = tree.get_optional<bool>(path);
    if (!value)
        throw ZelFilterConfig::Exception("Filter - invalid value in " + path);
    return *value;
}

// Expects a config that was just cleared: a flag missing from the file is not assigned, and a mask
// is assigned only when its match text is empty. May throw with some fields already set, which
// Load undoes.
void ReadTree(const pt::ptree& tree, ZelFilterConfig& config) {
    // This get has no default, so a file with a missing or unreadable version throws a
    // ptree_error. Versions above kFileVersion are accepted.
    if (tree.get<int>("ZelFilter.<xmlattr>.version") < kFileVersion)
        throw ZelFilterConfig::Exception("Filter - unsupported file version");
    config.folders = ChildTexts(tree, "ZelFilter.Path", "Folder");
    config.fileMask = tree.get<std::string>("ZelFilter.FileMask.<xmlattr>.value", "");
    config.recursive = Flag(tree, "ZelFilter.Path.<xmlattr>.recursive").value_or(false);
    config.timeFrameType = Number<int>(tree, "ZelFilter.TimeFrame.<xmlattr>.type", 0);
    // Keeps the type within 0 to 13, so code that branches on it doesn't meet an unknown value.
    if (config.timeFrameType < 0 || config.timeFrameType > ZelFilterConfig::kLastTimeFrameType)
        throw ZelFilterConfig::Exception(
            "Filter - unknown time frame type in "
            "ZelFilter.TimeFrame.<xmlattr>.type");
    config.timeFrameFrom = Number<int64_t>(tree, "ZelFilter.TimeFrame.<xmlattr>.from", -1);
    config.timeFrameTo = Number<int64_t>(tree, "ZelFilter.TimeFrame.<xmlattr>.to", -1);
    config.exactExtensions = ChildTexts(tree, "ZelFilter.Extensions", "Exact");
    // Exact extensions take precedence over the mask, as they do when the tree is built.
    if (config.exactExtensions.empty())
        config.extensionMask = tree.get<std::string>("ZelFilter.Extensions.Mask", "");
    config.callerIdMatch = tree.get<std::string>("ZelFilter.CallerID.Match", "");
    if (config.callerIdMatch.empty())
        config.callerIdMask = tree.get<std::string>("ZelFilter.CallerID.Mask", "");
    config.dialledIdMatch = tree.get<std::string>("ZelFilter.DialledID.Match", "");
    if (config.dialledIdMatch.empty())
        config.dialledIdMask = tree.get<std::string>("ZelFilter.DialledID.Mask", "");
    const std::string direction =
        tree.get<std::string>("ZelFilter.CallDirection.<xmlattr>.value", "");
    config.callDirection = direction == "incoming"   ? ZelFilterConfig::kIncoming
                           : direction == "outgoing" ? ZelFilterConfig::kOutgoing
                                                     : ZelFilterConfig::kAnyDirection;
    config.ringTimeMin = Number<int32_t>(tree, "ZelFilter.RingTime.<xmlattr>.min", -1);
    config.ringTimeMax = Number<int32_t>(tree, "ZelFilter.RingTime.<xmlattr>.max", -1);
    config.durationMin = Number<int32_t>(tree, "ZelFilter.Duration.<xmlattr>.min", -1);
    config.durationMax = Number<int32_t>(tree, "ZelFilter.Duration.<xmlattr>.max", -1);
    for (const FlagEntry& flag : kFlags) {
        // An absent flag keeps the -1 that Clear gave it, which means "any"; a stored false
        // becomes 0, which is a criterion.
        if (const auto value = Flag(tree, flag.path))
            config.*flag.field = *value ? 1 : 0;
    }
}

}  // namespace

// Load depends on this for the defaults of elements a file leaves out. A new field has to be reset
// here too, or a value from the previous filter would survive loading.
void ZelFilterConfig::Clear() {
    folders.clear();
    recursive = false;
    fileMask.clear();
    callDirection = kAnyDirection;
    timeFrameType = 0;
    timeFrameFrom = -1;
    timeFrameTo = -1;
    exactExtensions.clear();
    extensionMask.clear();
    callerIdMatch.clear();
    callerIdMask.clear();
    dialledIdMatch.clear();
    dialledIdMask.clear();
    ringTimeMin = -1;
    ringTimeMax = -1;
    durationMin = -1;
    durationMax = -1;
    important = -1;
    encrypted = -1;
    hasError = -1;
    hasNotes = -1;
    hasComment = -1;
    silenced = -1;
    fileList.clear();
}

// The XML is complete in memory before the file is touched, so an error while building or
// rendering it leaves the saved query as it was.
bool ZelFilterConfig::Save(const std::string& path) const {
    try {
        const pt::ptree tree = BuildTree(*this);
        std::ostringstream text;
        pt::write_xml(text, tree, pt::xml_writer_make_settings<std::string>(' ', 2));
        // A saved query is either the old file or the new one after a crash.
        durable::ReplaceFile(path, text.str());
        MainLog()->Log("Zel Filter - Saved file '%s'.\n", path.c_str());
        return true;
    } catch (const pt::ptree_error& e) {
        MainLog()->Log("Zel Filter - *** ERROR *** Error '%s' while saving file '%s'.\n", e.what(),
                       path.c_str());
    } catch (const durable::Exception& e) {
        MainLog()->Log("Zel Filter - *** ERROR *** Error '%s' while saving file '%s'.\n", e.what(),
                       path.c_str());
    } catch (...) {
        MainLog()->Log("Zel Filter - *** ERROR *** Error while saving file '%s'.\n", path.c_str());
    }
    return false;
}

bool ZelFilterConfig::Load(const std::string& path) {
    // Done before the file is opened, so even a missing file leaves an empty filter and not the
    // previous one.
    Clear();
    try {
        std::ifstream stream(path, std::ios::binary);
        if (!stream.is_open())
            throw Exception("File not found");
        const std::string text((std::istreambuf_iterator<char>(stream)),
                               std::istreambuf_iterator<char>());
        // Has to run before read_xml: the parser recurses into nested elements, and extreme
        // nesting could exhaust the stack.
        if (!XmlDepthWithin(text))
            throw Exception("Elements nested too deeply");
        std::istringstream in(text);
        pt::ptree tree;
        pt::read_xml(in, tree);
        ReadTree(tree, *this);
        MainLog()->Log("Zel Filter - Loaded file '%s'.\n", path.c_str());
        return true;
    } catch (const pt::ptree_error& e) {
        Clear();  // nothing half-read stays
        MainLog()->Log("Zel Filter - *** ERROR *** Error '%s' while loading file '%s'.\n", e.what(),
                       path.c_str());
    } catch (const Exception& e) {
        Clear();
        MainLog()->Log("Zel Filter - *** ERROR *** Error '%s' while loading file '%s'.\n", e.what(),
                       path.c_str());
    } catch (...) {
        // Catches what the handlers above don't name, such as a failed allocation, so the caller
        // still gets false and an empty filter.
        Clear();
        MainLog()->Log("Zel Filter - *** ERROR *** Error while loading file '%s'.\n", path.c_str());
    }
    return false;
}
