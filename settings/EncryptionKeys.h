#pragma once

#include <cstdint>

class XMLGlobal;

// Puts the encryption policy and pass phrases of the global settings into the recording layer's
// key store; returns the policy mode set. A decryption list that cannot be read leaves the
// store's list empty.
int32_t InstallKeysFromGlobalSettings(const XMLGlobal& global);
