#include "email/ZipWriter.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr unsigned long kLanguageEncodingFlag = 2048;  // names are UTF-8
constexpr unsigned long kVersionMadeBy = 63;
constexpr uint64_t kZip64From = 0xFFFFFFFFull;

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File OpenSource(const std::string& path) {
    return File(std::fopen(path.c_str(), "rb"), std::fclose);
}

// The CRC-32 of the whole source: the encryption header's check byte comes from it, before any
// data is written.
bool SourceCrc(const std::string& path, unsigned long& crc) {
    File file = OpenSource(path);
    if (!file)
        return false;
    std::vector<unsigned char> block(kBlock);
    crc = crc32(0L, Z_NULL, 0);
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0)
        crc = crc32(crc, block.data(), static_cast<uInt>(got));
    return !std::ferror(file.get());
}

}  // namespace

ZipWriter::ZipWriter(std::string password) : m_password(std::move(password)) {}

ZipWriter::~ZipWriter() {
    Close();
}

bool ZipWriter::Open(const std::string& path) {
    Close();
    m_zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    return m_zip != nullptr;
}

void ZipWriter::Add(const std::string& source, const std::string& entryName) {
    if (!m_zip)
        throw Exception("ZIP file not opened");
    struct stat info {};
    if (stat(source.c_str(), &info) != 0)
        throw Exception("Error adding file to ZIP");
    unsigned long crc = 0;
    if (!m_password.empty() && !SourceCrc(source, crc))
        throw Exception("Error adding file to ZIP");
    File file = OpenSource(source);
    if (!file)
        throw Exception("Error adding file to ZIP");

    zip_fileinfo entry{};
    std::tm local{};
    const time_t modified = info.st_mtime;
    localtime_r(&modified, &local);
    entry.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    entry.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    entry.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    entry.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    entry.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    entry.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    entry.internal_fa = 1;
    entry.external_fa = 0x20;
    const int zip64 = static_cast<uint64_t>(info.st_size) >= kZip64From ? 1 : 0;
    if (zipOpenNewFileInZip4_64(m_zip, entryName.c_str(), &entry, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 9,
                                Z_DEFAULT_STRATEGY,
                                m_password.empty() ? nullptr : m_password.c_str(), crc,
                                kVersionMadeBy, kLanguageEncodingFlag, zip64) != ZIP_OK)
        throw Exception("Error adding file to ZIP");
    std::vector<unsigned char> block(kBlock);
    size_t got = 0;
    bool written = true;
    while (written && (got = std::fread(block.data(), 1, block.size(), file.get())) > 0)
        written = zipWriteInFileInZip(m_zip, block.data(), static_cast<unsigned>(got)) == ZIP_OK;
    const bool closed = zipCloseFileInZip(m_zip) == ZIP_OK;
    if (!written || std::ferror(file.get()) || !closed)
        throw Exception("Error wrtiting to ZIP file");
}

bool ZipWriter::Close() {
    if (!m_zip)
        return true;
    const bool ok = zipClose(m_zip, nullptr) == ZIP_OK;
    m_zip = nullptr;
    return ok;
}
