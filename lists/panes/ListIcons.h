#pragma once

#include <QPixmap>

// The 16-pixel icons of a call list's columns, by the list model's image numbers (direction,
// important, bookmarks, encrypted, score, silenced); a null pixmap for any other number. They
// are drawn as shapes, not as characters of a font: a desktop's font may lack the character
// and show an empty box instead.
QPixmap ListIcon(int image);
