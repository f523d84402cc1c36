#pragma once

#include <string>

// The text of the sanitizer reports this process has written so far, empty when there are none
// or when the build has no sanitizers. Reports go to files below the data root
// (scripts/with-fresh-data-root).
std::string SanitizerReports();
