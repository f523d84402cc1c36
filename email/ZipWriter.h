#pragma once

#include <stdexcept>
#include <string>

// A new ZIP archive whose entries may be encrypted with a password (the traditional PKWARE
// encryption, which every unzip tool opens). Entry names are UTF-8 and flagged so.
class ZipWriter {
public:
    class Exception : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit ZipWriter(std::string password = {});
    virtual ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Creates the archive; false when the file cannot be made.
    bool Open(const std::string& path);
    // Throws Exception "ZIP file not opened", "Error adding file to ZIP" or "Error wrtiting to
    // ZIP file".
    void Add(const std::string& source, const std::string& entryName);
    // False when the archive could not be completed.
    bool Close();

private:
    void* m_zip = nullptr;
    std::string m_password;
};
