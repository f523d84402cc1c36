#pragma once

#include <string>
#include <string_view>

#include "core/QmException.h"

// Files that are either wholly old or wholly new after a crash or power cut.
namespace durable {

class Exception : public QmException {
public:
    using QmException::QmException;
};

// Writes every byte to the descriptor, through short writes and interruptions; false on error.
bool WriteAll(int fd, std::string_view bytes);

// Flushes the folder holding `path`, so that a name created, renamed or removed there lasts.
// False when the folder cannot be opened or flushed.
bool SyncFolderOf(const std::string& path);

// Writes the bytes to a private temporary file next to `path` (mode 0600), flushes it, renames
// it over `path` and flushes the folder. On failure `path` is unchanged and the temporary file
// is gone. Throws durable::Exception "Can't create file" or "Can't write file".
void ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace durable
