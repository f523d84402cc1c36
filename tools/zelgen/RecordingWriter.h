#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/ToolLog.h"
#include "tools/zelgen/CallPlan.h"

// Writes one recording, replacing any file at `path`. Generation 6 goes through the recording
// library; generation 4, which the library only reads, is laid out here. False with a reason
// in `error` on failure.
bool WriteRecording(const std::string& path, const CallPlan& plan, ToolLog& log,
                    std::string& error);

// The coded audio of `plan`: synthetic speech in its format.
std::vector<uint8_t> CodedAudio(const CallPlan& plan);
