#pragma once

// The chunk kinds of a generation-6 recording.
namespace zelchunk {

inline constexpr const char* kHeader = "HDR1";      // the call header XML
inline constexpr const char* kEncryption = "ENC1";  // key type and segment size
inline constexpr const char* kAudio = "WAVE";       // the coded audio
inline constexpr const char* kFileLog = "LOG1";     // compressed file log
inline constexpr const char* kScorePages = "SCR1";  // compressed score pages

}  // namespace zelchunk
