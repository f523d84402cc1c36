#pragma once

#include <cstdint>

#include "codecs/Codec.h"

// The codec for a WAVE format tag; null when the tag names no coding a recording may hold.
// Throws std::bad_alloc when memory runs out, like any allocation.
CodecPtr CreateCodecForFormat(uint32_t format);
