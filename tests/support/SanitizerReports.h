#pragma once

#include <string>

// The text of the sanitizer reports this process has written so far, empty when there are none
// or when the build has no sanitizers. Reports go where the sanitizers' "log_path" option says
// (scripts/with-fresh-data-root puts them in the data root it makes).
std::string SanitizerReports();
