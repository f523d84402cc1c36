/*
 * Decides whether the application should look light or dark and gives it a dark palette when
 * needed. ReadSources gathers the hints from the environment, the gsettings tool and KDE's
 * settings file; Choose ranks them without touching the system; Apply acts on the answer. A hint
 * that cannot be read stays empty, and empty hints lead to light. No state is kept between the
 * calls.
 */
#include "ui/DesktopTheme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QProcess>
#include <QStyleFactory>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace desktop_theme {

namespace {

std::string Lower(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives an empty string; building a std::string from the null pointer would
    // be undefined.
    return value ? value : "";
}

// KDE names its colour scheme in the [General] group: "ColorScheme=BreezeDark".
bool KdeSchemeIsDark(const std::string& globals) {
    bool general = false;
    size_t start = 0;
    while (start < globals.size()) {
        size_t end = globals.find('\n', start);
        // The last line may lack a newline. It then ends at the text's end, and the next start
        // lies past it, which ends the loop.
        if (end == std::string::npos)
            end = globals.size();
        const std::string line = globals.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            // Any group header switches the flag, so a ColorScheme key in another group is not
            // considered.
            general = line.rfind("[General]", 0) == 0;
            continue;
        }
        if (general && line.rfind("ColorScheme=", 0) == 0)
            return Lower(line).find("dark") != std::string::npos;
    }
    return false;
}

}  // namespace

Scheme Choose(const Sources& sources) {
    // Only "dark" and "light", in any case, settle the matter. Other values, and an unset
    // variable, fall through to the desktop's hints.
    const std::string override = Lower(sources.override);
    if (override == "dark")
        return Scheme::kDark;
    if (override == "light")
        return Scheme::kLight;
    // Searched rather than compared, because gsettings prints the value in quotes: 'prefer-dark'.
    if (Lower(sources.colorScheme).find("prefer-dark") != std::string::npos)
        return Scheme::kDark;
    const std::string gtk = Lower(sources.gtkTheme);
    // The length test comes first because size() - 5 would wrap around for shorter names.
    // "Adwaita:dark" has 12 characters, so the last five, from index 7, are compared.
    if (gtk.size() >= 5 && gtk.compare(gtk.size() - 5, 5, ":dark") == 0)
        return Scheme::kDark;
    if (KdeSchemeIsDark(sources.kdeGlobals))
        return Scheme::kDark;
    return Scheme::kLight;
}

Sources ReadSources() {
    Sources sources;
    sources.override = Env("SONNEX_THEME");
    sources.gtkTheme = Env("GTK_THEME");
    QProcess gsettings;
    gsettings.start(QStringLiteral("gsettings"),
                    {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                     QStringLiteral("color-scheme")});
    // A desktop without it answers at once or not at all; the start does not wait for it.
    if (gsettings.waitForFinished(500) && gsettings.exitCode() == 0)
        sources.colorScheme = gsettings.readAllStandardOutput().trimmed().toStdString();
    else
        gsettings.kill();
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config");
    QFile globals(config + QStringLiteral("/kdeglobals"));
    // The limit of 1 MiB keeps an oversized file out of memory. A missing file has size 0 and
    // passes this test, but then fails to open and leaves the hint empty.
    if (globals.size() < (1 << 20) && globals.open(QIODevice::ReadOnly))
        sources.kdeGlobals = globals.readAll().toStdString();
    return sources;
}

// Light changes nothing and keeps the platform's own style and palette.
void Apply(QApplication& app, Scheme scheme) {
    if (scheme == Scheme::kLight)
        return;
    // Fusion draws its controls from the palette, whereas a native style may ignore parts of it.
    // The application takes ownership of the style object.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(230, 230, 230);
    const QColor disabled(130, 130, 130);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, disabled);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, QColor(255, 80, 80));
    // The bevel shades surround the window's 45: Light and Midlight are brighter, Mid and Dark are
    // darker.
    dark.setColor(QPalette::Light, QColor(70, 70, 74));
    dark.setColor(QPalette::Midlight, QColor(60, 60, 64));
    dark.setColor(QPalette::Mid, QColor(40, 40, 42));
    dark.setColor(QPalette::Dark, QColor(20, 20, 22));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(110, 170, 255));
    dark.setColor(QPalette::LinkVisited, QColor(170, 140, 255));
    // Must follow the calls above: without a group, setColor sets the disabled colours too and
    // would overwrite the grey.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, disabled);
    app.setPalette(dark);
}

}  // namespace desktop_theme
