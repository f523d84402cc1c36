#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The message a second copy of the program sends to the running one: identifier (32-bit, 0),
// length in bytes (32-bit), then the command line in UTF-16 with its terminating zero. Both
// numbers are little-endian.
struct HandOffMessage {
    uint32_t identifier = 0;
    QByteArray data;  // exactly `length` bytes

    static constexpr uint32_t kMaxLength = 1u << 20;  // a command line is never this long
    static constexpr int kHeaderSize = 8;

    static QByteArray Encode(const QString& commandLine);
    // The number of bytes a whole message starting with `bytes` needs, or nothing when the
    // header is not complete yet or announces a length no command line has.
    static std::optional<qsizetype> WholeSize(const QByteArray& bytes);
    // Parses one whole message; nothing when it is malformed.
    static std::optional<HandOffMessage> Decode(const QByteArray& bytes);

    // The command line: the UTF-16 text up to its terminating zero. Nothing when the data is
    // not UTF-16 text with one.
    std::optional<QString> CommandLine() const;
};
