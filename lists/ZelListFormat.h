#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

// How the call list writes its values.
namespace list_format {

// Empty for 0; "%02d:%02d" below an hour, "%d:%02d:%02d" from an hour on.
std::string Duration(uint32_t seconds);

// "(area) 555-1234" for a number of the North American plan, else the text as it is.
std::string PhoneNumber(const std::string& text, const std::string& dialOutPrefix);

// The system's short date, a space and its time; empty for a NULL value. A file time is stored
// in UTC and shown in local time; a call time is shown as stored.
std::string CallTime(const SQL_TIMESTAMP_STRUCT& value);
std::string FileTime(const SQL_TIMESTAMP_STRUCT& utc);

}  // namespace list_format
