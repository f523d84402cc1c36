#pragma once

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>
#include "core/CaseInsensitiveTree.h"
#include "core/QmException.h"

// One XML settings file held in memory as a tree. Keys are dotted paths whose comparison
// ignores ASCII case; ".<xmlattr>.name" addresses an attribute. Every read takes a default and
// returns it when the key is absent or its text does not convert.
class XMLSettings {
public:
    using Tree = CaseInsensitiveTree;

    class Exception : public QmException {
    public:
        using QmException::QmException;
    };

    struct Rect {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool operator==(const Rect&) const = default;
    };

    XMLSettings() = default;
    virtual ~XMLSettings() = default;

    // Never reports failure: a missing or malformed file is logged and leaves an empty tree,
    // with the path kept so that a later Save creates the file.
    virtual void Load(const std::string& path);
    // Writes to the given path, or to the path of the last Load when it is empty. Logs and
    // passes on any failure.
    virtual void Save(const std::string& path = {});
    virtual void Clear();

    bool IsLoaded() const { return m_loaded; }
    const std::string& Path() const { return m_path; }
    Tree& GetTree() { return m_tree; }
    const Tree& GetTree() const { return m_tree; }

    // "true"/"false" (reads also take "1"/"0").
    bool GetBool(const std::string& key, bool defaultValue) const;
    void PutBool(const std::string& key, bool value);

    int GetInt(const std::string& key, int defaultValue) const;
    int64_t GetInt64(const std::string& key, int64_t defaultValue) const;
    void PutInt(const std::string& key, int64_t value);

    // UTF-8; ill-formed sequences are dropped both ways.
    std::string GetString(const std::string& key, const std::string& defaultValue = {}) const;
    void PutString(const std::string& key, const std::string& value);

    // The attributes left, top, right and bottom of the key's element, each read on its own.
    Rect GetRect(const std::string& key, const Rect& defaultValue) const;
    void PutRect(const std::string& key, const Rect& rect);

    // The texts of the key's children named exactly childName (letter case counts here, unlike
    // in paths), in file order. Writing replaces every child of the key.
    std::vector<std::string> GetList(const std::string& key, const std::string& childName) const;
    void PutList(const std::string& key, const std::string& childName,
                 const std::vector<std::string>& values);

    // Pass phrases: AES-256 under keyString (a key string of the pass-phrase derivation),
    // stored as Base32 text. Text that does not decode reads as empty.
    std::string GetProtected(const std::string& key, const std::string& keyString) const;
    void PutProtected(const std::string& key, const std::string& value,
                      const std::string& keyString);
    // Every entry keeps its place; one that does not decode is an empty entry.
    std::vector<std::string> GetProtectedList(const std::string& key, const std::string& childName,
                                              const std::string& keyString) const;
    void PutProtectedList(const std::string& key, const std::string& childName,
                          const std::vector<std::string>& values, const std::string& keyString);

protected:
    // Shared by Load and Save of subclasses that keep the base's bookkeeping.
    void BeginLoad(const std::string& path);
    std::string SavePath(const std::string& path) const;

    Tree m_tree;

private:
    bool m_loaded = false;
    std::string m_path;
};
