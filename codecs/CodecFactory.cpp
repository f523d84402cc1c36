/*
 * Picks a codec class by WAVE format tag and returns a new object per call, so coder state is not
 * shared between callers.
 */
#include "codecs/CodecFactory.h"

#include "codecs/CodecALaw.h"
#include "codecs/CodecGSM610.h"
#include "codecs/CodecIntelADPCM.h"
#include "codecs/CodecMuLaw.h"

CodecPtr CreateCodecForFormat(uint32_t format) {
    switch (format) {
        case kFormatALaw:
            return std::make_shared<CodecALaw>();
        case kFormatMuLaw:
            return std::make_shared<CodecMuLaw>();
        case kFormatIntelADPCM:
            return std::make_shared<CodecIntelADPCM>();
        // This constructor makes the libgsm states and may throw.
        case kFormatGSM610:
            return std::make_shared<CodecGSM610>();
        default:
            return nullptr;
    }
}
