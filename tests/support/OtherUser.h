#pragma once

#include <functional>
#include <string>

// Runs `body` in a child process that has no more rights than an ordinary user (as root, it
// becomes "nobody"), so that file permissions hold; returns what `body` returned, or a text
// starting with "child failed" when the child died or could not give up its rights.
// Folders the child must reach should be readable and searchable by others.
std::string AsOtherUser(const std::function<std::string()>& body);
