/*
 * Picks numbers and text out of the in-memory header image by byte offset and settles the header's
 * length; offsets are not checked here, so a caller must keep the whole field inside the image.
 */
#include "recording/CQmRecordFileHdr.h"

#include <cstring>

#include "recording/ZelFile.h"
#include "recording/ZelPayload.h"

uint32_t CQmRecordFileHdr::U32(uint32_t offset) const {
    return zelpayload::ReadU32(header.data() + offset);
}

std::string CQmRecordFileHdr::Text(uint32_t offset, uint32_t size) const {
    const char* start = reinterpret_cast<const char*>(header.data() + offset);
    return std::string(start, strnlen(start, size));
}

uint32_t CQmRecordFileHdr::FixHeaderLength(uint32_t format, uint32_t storedLength) {
    if (format == 1)
        return 1176;
    // In format 2, a stored 1176 becomes 1440, while 2000 stays 2000.
    if (format >= 2 && format <= 4)
        return storedLength < kHeaderSize ? kHeaderSize : storedLength;
    throw ZelFile::Exception("FixHeaderLength - unsupported header format");
}
