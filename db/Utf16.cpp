/*
 * Converts text between UTF-8 and UTF-16 one character at a time, going through the code point.
 * Both converters skip what they cannot decode and carry on, while IsValidUtf8 stops at the first
 * bad sequence. Utf8PrefixLength looks only at byte patterns and finds where text can be cut
 * without splitting a character.
 */
#include "db/Utf16.h"

#include <cstdint>

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes one well-formed character at text[i]; returns its length, 0 when ill-formed.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& out) {
    // The caller guarantees i < text.size(). For the bytes E2 82 AC the lead gives 0x02, the next
    // byte makes it 0x82 and the last 0x20AC, with length 3.
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(byte))
            return 0;
        value = (value << 6) | (byte & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte form must
    // reach. Surrogates are not characters and are refused as well.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    out = value;
    return length;
}

// Does not check its input, so callers must pass neither surrogates nor values past U+10FFFF.
// U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for the whole result: one to three bytes give one unit, four bytes give two.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        const size_t length = DecodeUtf8(text, i, c);
        if (length == 0) {
            ++i;  // skip the bad byte and resynchronise on the next one
            continue;
        }
        i += length;
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // The offset fits in 20 bits, ten for each half. U+1F600 leaves 0xF600, which gives
            // D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                const char32_t c =
                    0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
                AppendUtf8(out, c);
                // Steps over the low half, which the test for lone low surrogates below would
                // otherwise see.
                ++i;
            }
            // Reached for a lone high surrogate as well; the unit after it is then handled on its
            // own.
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            continue;
        AppendUtf8(out, unit);
    }
    return out;
}

size_t Utf8PrefixLength(std::string_view text, size_t limit) {
    if (text.size() <= limit)
        return text.size();
    // text[end] is the first byte left out, and it exists because the text is longer than limit.
    // For 61 C3 A9 with limit 2 it is A9, a continuation byte, so end drops to 1 and only 61 is
    // kept.
    size_t end = limit;
    // Back up over continuation bytes to the lead byte of the character that was cut.
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end])))
        --end;
    return end;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t value;
        if (lead < 0x80) {
            ++i;
            // The lead ranges below leave out C0 and C1, which could only start overlong forms,
            // and F5 upwards, which would pass U+10FFFF.
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (!IsContinuation(byte))
                return false;
            value = value << 6 | (byte & 0x3F);
        }
        // Indexed by sequence length, so the first two entries are only padding. E0 80 80 gives 0,
        // below 0x800, and fails.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}
