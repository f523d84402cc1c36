#pragma once

#include <string>

class QApplication;

// The program's colours follow the desktop's choice of a light or a dark appearance.
namespace desktop_theme {

enum class Scheme { kLight, kDark };

// What the desktop says, as read by ReadSources: each empty when the desktop does not say.
struct Sources {
    std::string override;     // SONNEX_THEME: "light", "dark" or "auto"
    std::string gtkTheme;     // GTK_THEME, e.g. "Adwaita:dark"
    std::string colorScheme;  // the desktop's interface setting, e.g. "'prefer-dark'"
    std::string kdeGlobals;   // the text of the desktop's kdeglobals file
};

// The scheme the sources ask for; light unless one of them asks for dark. SONNEX_THEME, when it
// names a scheme, holds over the desktop.
Scheme Choose(const Sources& sources);

// The sources of this session: the environment, `gsettings` (asked with a short time limit)
// and ~/.config/kdeglobals.
Sources ReadSources();

// Applies the scheme to the whole program: for dark, the Fusion style with a dark palette; for
// light, the platform's own look.
void Apply(QApplication& app, Scheme scheme);

}  // namespace desktop_theme
