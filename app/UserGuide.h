#pragma once

#include <QString>

class QWidget;

// The user guide that comes with the program: an HTML page installed beside the program's
// other files, or the copy in the build tree when the program runs from there.
namespace user_guide {

inline constexpr const char* kFileName = "user-guide.html";

// The guide of the program in `programFolder`: the installed one below the same prefix, else
// the build tree's; empty when neither is there.
QString Find(const QString& programFolder);

// Shows the guide in the desktop's browser (through xdg-open); a guide that is missing or that
// no browser takes is told to the person in a box over `parent`, and logged.
void Open(QWidget* parent);

}  // namespace user_guide
