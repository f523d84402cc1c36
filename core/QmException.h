#pragma once

#include <stdexcept>
#include <string>

// The base of every class's nested Exception: the text naming the failed operation, owned by
// the exception so it outlives whatever made it. std::runtime_error keeps it in a shared buffer,
// so copying an exception while it propagates cannot throw.
class QmException : public std::runtime_error {
public:
    explicit QmException(const std::string& text) : std::runtime_error(text) {}
    explicit QmException(const char* text) : std::runtime_error(text) {}
};
