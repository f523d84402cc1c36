#pragma once

#include <QString>

// Opens the desktop's file browser on the folder of `path` with the file selected (the
// freedesktop file-manager interface), or at least on the folder when no file browser answers.
void ShowInFileBrowser(const QString& path);
