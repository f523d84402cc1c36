#pragma once

#include <QIcon>
#include <QPixmap>

// The 16-pixel icons of a call list's columns, by the list model's image numbers (direction,
// important, bookmarks, encrypted, score, silenced); a null pixmap for any other number. They
// are drawn as shapes, not as characters of a font: a desktop's font may lack the character
// and show an empty box instead. `scale` is the screen's device pixel ratio: the shapes are
// drawn at its resolution, sharp on a high-density screen.
QPixmap ListIcon(int image, qreal scale = 1.0);

// The icon for every screen: drawn at the usual resolutions, from which Qt picks the one for
// the screen it shows on. Null for an unknown number.
QIcon ListIconSet(int image);
