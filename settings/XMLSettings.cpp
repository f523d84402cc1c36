/*
 * Moves one settings tree between memory and its XML file. Load records the path before it reads,
 * so that a later Save can go to the same place, and it ends each failure in the log. Save turns
 * the tree into text, replaces the target with it, and rethrows failures after logging them.
 */
#include "XMLSettings.h"

#include <boost/property_tree/exceptions.hpp>
#include <fstream>
#include <sstream>

#include "XmlTreeIo.h"
#include "core/DurableFiles.h"
#include "core/QmLogger.h"

// Runs before any reading, so values of an earlier file cannot survive a load that fails.
void XMLSettings::BeginLoad(const std::string& path) {
    m_loaded = true;
    m_path = path;
    m_tree.clear();
}

std::string XMLSettings::SavePath(const std::string& path) const {
    return path.empty() ? m_path : path;
}

void XMLSettings::Load(const std::string& path) {
    BeginLoad(path);
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw Exception("File not found");
        MainLog()->Log("XMLSettings - Loading file '%s'.\n", path.c_str());
        std::ostringstream text;
        text << in.rdbuf();
        m_tree = XmlTreeIo::Parse(text.str());
    } catch (const boost::property_tree::ptree_error& error) {
        m_tree.clear();
        MainLog()->Log("XMLSettings - *** ERROR *** Error '%s' while loading file '%s'.\n",
                       error.what(), path.c_str());
    } catch (const std::exception& error) {
        m_tree.clear();
        MainLog()->Log("XMLSettings - *** ERROR *** Error '%s' while loading file '%s'.\n",
                       error.what(), path.c_str());
    } catch (...) {
        m_tree.clear();
        MainLog()->Log("XMLSettings - *** ERROR *** While loading file '%s'.\n", path.c_str());
    }
}

void XMLSettings::Save(const std::string& path) {
    const std::string target = SavePath(path);
    try {
        // Formatted before the target is touched, so an error here leaves the existing file alone.
        const std::string text = XmlTreeIo::Format(m_tree);
        // A crash mid-save leaves the old file or the new one, never half of one.
        try {
            durable::ReplaceFile(target, text);
        } catch (const durable::Exception& error) {
            // Turned into this class's own exception type; the outer handler then logs it and
            // passes it on.
            throw Exception(error.what());
        }
        MainLog()->Log("XMLSettings - Saved file '%s'.\n", target.c_str());
    } catch (const std::exception& error) {
        MainLog()->Log("XMLSettings - *** ERROR *** Error '%s' while saving file '%s'.\n",
                       error.what(), target.c_str());
        throw;
    } catch (...) {
        MainLog()->Log("XMLSettings - *** ERROR *** While saving file '%s'.\n", target.c_str());
        throw;
    }
}

// Forgets the path too, so the next Save needs one. With the loaded flag down,
// SettingsStore::Shared would load its file again.
void XMLSettings::Clear() {
    m_loaded = false;
    m_path.clear();
    m_tree.clear();
}
