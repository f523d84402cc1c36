#pragma once

#include <functional>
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

// The same, with the temporary file named `prefix` and six random characters in the target's
// folder; `created` hears its path before anything is written to it.
void ReplaceFileVia(const std::string& path, std::string_view bytes, const std::string& prefix,
                    const std::function<void(const std::string&)>& created);

}  // namespace durable
