/*
 * Turns a command line into the bytes one copy sends to another, and back again. The receiver asks
 * WholeSize how much to collect, passes exactly that much to Decode and takes the text from
 * CommandLine.
 */
#include "app/HandOff.h"

#include <QtEndian>

namespace {
uint32_t ReadU32(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<uint32_t>(bytes.constData() + offset);
}
}  // namespace

QByteArray HandOffMessage::Encode(const QString& commandLine) {
    // The terminating zero counts too: "ab" gives (2 + 1) * 2 = 6, so the whole message is 14
    // bytes.
    const uint32_t length = static_cast<uint32_t>((commandLine.size() + 1) * 2);
    QByteArray bytes(kHeaderSize, '\0');
    qToLittleEndian<uint32_t>(0, bytes.data());
    qToLittleEndian<uint32_t>(length, bytes.data() + 4);
    for (const QChar c : commandLine) {
        const char16_t unit = c.unicode();
        bytes.append(static_cast<char>(unit & 0xFF));
        bytes.append(static_cast<char>(unit >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

std::optional<qsizetype> HandOffMessage::WholeSize(const QByteArray& bytes) {
    if (bytes.size() < kHeaderSize)
        return std::nullopt;
    const uint32_t length = ReadU32(bytes, 4);
    // The limit also bounds how much a receiver goes on collecting.
    if (length > kMaxLength)
        return std::nullopt;
    return kHeaderSize + static_cast<qsizetype>(length);
}

std::optional<HandOffMessage> HandOffMessage::Decode(const QByteArray& bytes) {
    const auto size = WholeSize(bytes);
    if (!size || bytes.size() != *size)
        return std::nullopt;
    HandOffMessage message;
    message.identifier = ReadU32(bytes, 0);
    message.data = bytes.mid(kHeaderSize);
    return message;
}

std::optional<QString> HandOffMessage::CommandLine() const {
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    QString text;
    text.reserve(data.size() / 2);
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        // Without the casts to uint8_t a byte of 0x80 or more could be sign-extended into the
        // other half; 0x41, 0x04 gives 0x0441.
        const char16_t unit = static_cast<char16_t>(static_cast<uint8_t>(data[i]) |
                                                    (static_cast<uint8_t>(data[i + 1]) << 8));
        if (unit == 0)
            return text;
        text.append(QChar(unit));
    }
    return std::nullopt;  // no terminating zero
}
