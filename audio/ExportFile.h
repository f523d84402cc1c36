#pragma once

#include <string>
#include <string_view>

// Files the program writes for use outside it (exported calls, call-list reports): made with
// the user's usual permissions, and whole or not there at all.
namespace export_file {

// Writes `head` then `body` to a temporary file beside `path` and renames it over `path`, so
// that a file already there stays as it was when writing fails. False on any failure, with the
// temporary file gone.
bool Replace(const std::string& path, std::string_view head, std::string_view body = {});

// Makes a new empty file in `folder` named `name`, or, while that name is taken, the name with
// " (1)", " (2)", ... before its extension; no file that exists is touched. The path of the new
// file, empty when none could be made.
std::string CreateUnique(const std::string& folder, const std::string& name);

}  // namespace export_file
