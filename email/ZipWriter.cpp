/*
 * Writes ZIP archives through minizip, one entry for each source file. Open creates the archive,
 * Add may then be called repeatedly, and Close writes the directory; Add reports failure by
 * exception, the other two by their result. Without a password minizip compresses the data itself.
 * With one, the source is read twice: SourceCrc finds the checksum, then WriteEncrypted deflates
 * and encrypts through TraditionalCipher, and minizip gets finished bytes plus the size and
 * checksum it could not work out from them.
 */
#include "email/ZipWriter.h"

#include <minizip/zip.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr unsigned long kLanguageEncodingFlag = 2048;  // names are UTF-8
constexpr unsigned long kEncryptedFlag = 1;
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
    // Called with a null buffer, crc32 returns its starting value, which is also the result for an
    // empty source.
    crc = crc32(0L, Z_NULL, 0);
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0)
        crc = crc32(crc, block.data(), static_cast<uInt>(got));
    // fread gives 0 for a read error as well as at the end, so the error flag decides whether the
    // checksum is complete.
    return !std::ferror(file.get());
}

// The traditional PKWARE encryption. Debian's minizip derives its keys from a CRC table read
// with the wrong element width and writes entries no unzip tool opens, so entries with a
// password are deflated and encrypted here and handed to minizip as raw data.
class TraditionalCipher {
public:
    // The password's bytes go through the keys in order. The keys then run on with the data, so
    // each entry needs a new cipher. The table belongs to zlib and is not freed here.
    explicit TraditionalCipher(const std::string& password) : m_table(get_crc_table()) {
        for (const char c : password)
            Update(static_cast<unsigned char>(c));
    }
    unsigned char Encrypt(unsigned char plain) {
        // Cut to 16 bits, so the product on the next line fits into 32 bits without loss.
        const uint32_t temp = (m_keys[2] | 2) & 0xFFFF;
        const auto mask = static_cast<unsigned char>(((temp * (temp ^ 1)) >> 8) & 0xFF);
        // The mask is taken before the keys move on, and they move on with the plain byte. A
        // reader has that byte only after decrypting it, so this order lets both sides keep the
        // same keys.
        Update(plain);
        return plain ^ mask;
    }
    // Works in place. Blocks must come in the order they are written, because the keys depend on
    // every byte before.
    void Encrypt(unsigned char* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            data[i] = Encrypt(data[i]);
    }

private:
    uint32_t Crc(uint32_t crc, unsigned char byte) const {
        return static_cast<uint32_t>(m_table[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
    }
    void Update(unsigned char byte) {
        // The order of these three lines is fixed: each key uses the new value of the one before.
        // The unsigned arithmetic is meant to wrap at 32 bits.
        m_keys[0] = Crc(m_keys[0], byte);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
        m_keys[2] = Crc(m_keys[2], static_cast<unsigned char>(m_keys[1] >> 24));
    }

    const z_crc_t* m_table;
    uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// Deflates the whole source (raw, window bits 15, memory level 9), encrypts it after the
// twelve-byte header whose last byte checks the password against the CRC, and writes it.
bool WriteEncrypted(void* zip, FILE* source, const std::string& password, unsigned long crc) {
    TraditionalCipher cipher(password);
    unsigned char header[12];
    // Ten random bytes make the same file under the same password come out different each time.
    // Fewer than ten counts as a failure.
    if (getrandom(header, 10, 0) != 10)
        return false;
    // The two highest bytes of the checksum: 0x12345678 gives 0x34 here and 0x12 in the last
    // place.
    header[10] = static_cast<unsigned char>((crc >> 16) & 0xFF);
    header[11] = static_cast<unsigned char>((crc >> 24) & 0xFF);
    // The header goes through the same cipher as the data and before it, since its bytes also move
    // the keys.
    cipher.Encrypt(header, sizeof header);
    if (zipWriteInFileInZip(zip, header, sizeof header) != ZIP_OK)
        return false;

    z_stream stream{};
    // Negative window bits leave out the zlib header and trailer, which a ZIP entry does not have.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Set up only after deflateInit2 has succeeded; from here every return frees the compressor's
    // memory.
    std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, deflateEnd);
    std::vector<unsigned char> in(kBlock), out(kBlock);
    int flush = Z_NO_FLUSH;
    do {
        const size_t got = std::fread(in.data(), 1, in.size(), source);
        if (std::ferror(source))
            return false;
        // The end shows only after a short read. A source of exactly 64 KiB takes a second round
        // with no input, and an empty one a single round; both still finish the stream.
        flush = std::feof(source) ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(got);
        // A full output block may mean that more is waiting, so deflate is called again until it
        // leaves room.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            if (deflate(&stream, flush) == Z_STREAM_ERROR)
                return false;
            const size_t produced = out.size() - stream.avail_out;
            // Only the bytes produced are encrypted; going over the rest of the block would move
            // the keys out of step.
            cipher.Encrypt(out.data(), produced);
            if (produced &&
                zipWriteInFileInZip(zip, out.data(), static_cast<unsigned>(produced)) != ZIP_OK)
                return false;
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    return true;
}

}  // namespace

ZipWriter::ZipWriter(std::string password) : m_password(std::move(password)) {}

ZipWriter::~ZipWriter() {
    Close();
}

bool ZipWriter::Open(const std::string& path) {
    // An archive still open is finished first, and its result is dropped.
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
    // Stays 0 without a password, where minizip works out the checksum itself.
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
    // tm_year counts from 1900, so 124 becomes 2024. The month counts from 0 on both sides and is
    // passed on unchanged.
    entry.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    entry.internal_fa = 1;
    entry.external_fa = 0x20;
    // The choice must be made before the data is written. It starts at 4,294,967,295 bytes, the
    // value that a 32-bit size field reserves as a marker.
    const int zip64 = static_cast<uint64_t>(info.st_size) >= kZip64From ? 1 : 0;
    const bool encrypted = !m_password.empty();
    // For an encrypted entry the raw switch is on and no password is passed, so minizip stores the
    // bytes as they come; the encryption flag has to be set by hand. Window bits and memory level
    // match those in WriteEncrypted.
    if (zipOpenNewFileInZip4_64(m_zip, entryName.c_str(), &entry, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, encrypted ? 1 : 0, -MAX_WBITS, 9,
                                Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy,
                                kLanguageEncodingFlag | (encrypted ? kEncryptedFlag : 0),
                                zip64) != ZIP_OK)
        throw Exception("Error adding file to ZIP");
    bool written = true;
    if (encrypted) {
        written = WriteEncrypted(m_zip, file.get(), m_password, crc);
    } else {
        std::vector<unsigned char> block(kBlock);
        size_t got = 0;
        // `written` is tested first, so nothing more is read after a failed write.
        while (written && (got = std::fread(block.data(), 1, block.size(), file.get())) > 0)
            written =
                zipWriteInFileInZip(m_zip, block.data(), static_cast<unsigned>(got)) == ZIP_OK;
    }
    // The entry is closed even after a failed write, so that none stays open in the archive. The
    // raw form takes the uncompressed size and the checksum of the plain data.
    const bool closed =
        (encrypted ? zipCloseFileInZipRaw64(m_zip, static_cast<ZPOS64_T>(info.st_size), crc)
                   : zipCloseFileInZip(m_zip)) == ZIP_OK;
    if (!written || std::ferror(file.get()) || !closed)
        throw Exception("Error wrtiting to ZIP file");
}

bool ZipWriter::Close() {
    // Closing twice does nothing and counts as success, so the destructor may follow a Close by
    // hand.
    if (!m_zip)
        return true;
    const bool ok = zipClose(m_zip, nullptr) == ZIP_OK;
    // zipClose frees the handle even when it fails, so it must not be used again.
    m_zip = nullptr;
    return ok;
}
