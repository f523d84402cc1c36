/*
 * Tests how a light or dark scheme is chosen from the desktop's settings, and what applying the
 * dark one does to the application. The choice is checked as a plain function of four strings,
 * with no desktop needed. Applying it changes the style and palette of the whole application, so
 * that test saves both first and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "tests/support/TestApplication.h"
#include "ui/DesktopTheme.h"

namespace {

using desktop_theme::Scheme;

TEST(DesktopThemeTest, TheDesktopsChoiceIsFollowedAndTheSettingHoldsOverIt) {
    struct Case {
        desktop_theme::Sources sources;
        Scheme expected;
    };
    // With all sources empty the scheme is light. A first string of "light" wins over two dark
    // sources, "DARK" counts in capitals too, and "auto" leaves the choice to the others. In the
    // KDE text, x=Dark under [Colors:View] does not turn BreezeLight dark.
    const Case cases[] = {
        {{}, Scheme::kLight},
        {{"", "", "'prefer-dark'", ""}, Scheme::kDark},
        {{"", "", "'default'", ""}, Scheme::kLight},
        {{"", "", "'prefer-light'", ""}, Scheme::kLight},
        {{"", "Adwaita:dark", "", ""}, Scheme::kDark},
        {{"", "Adwaita", "", ""}, Scheme::kLight},
        {{"", "", "", "[Colors:View]\nColorScheme=Dark\n[General]\nColorScheme=BreezeDark\n"},
         Scheme::kDark},
        {{"", "", "", "[General]\nColorScheme=BreezeLight\n[Colors:View]\nx=Dark\n"},
         Scheme::kLight},
        {{"light", "Adwaita:dark", "'prefer-dark'", ""}, Scheme::kLight},
        {{"DARK", "", "'default'", ""}, Scheme::kDark},
        {{"auto", "", "'prefer-dark'", ""}, Scheme::kDark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop_theme::Choose(c.sources), c.expected)
            << c.sources.override << "|" << c.sources.gtkTheme << "|" << c.sources.colorScheme
            << "|" << c.sources.kdeGlobals;
}

// Dark means every text on its background stays readable: light on dark, and the selection too.
TEST(DesktopThemeTest, ADarkSchemeGivesReadableLightTextOnDarkBackgrounds) {
    QApplication& app = TestApplication();
    const QPalette before = QApplication::palette();
    const QString styleBefore = app.style()->name();
    desktop_theme::Apply(app, Scheme::kDark);
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(app.style()->name().toLower(), "fusion");
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::Window, QPalette::WindowText},
        {QPalette::Base, QPalette::Text},
        {QPalette::Button, QPalette::ButtonText},
        {QPalette::Highlight, QPalette::HighlightedText},
        {QPalette::ToolTipBase, QPalette::ToolTipText},
    };
    for (const auto& [background, text] : pairs) {
        const int back = palette.color(background).lightness();
        const int fore = palette.color(text).lightness();
        // The difference is signed: background 50 with text 160 gives 110 and passes, the reverse
        // gives -110 and fails.
        EXPECT_GT(fore - back, 100) << background << " against " << text;
    }
    // Contrast alone would let a background of 140 with text of 250 pass, so the backgrounds must
    // be dark in themselves.
    EXPECT_LT(palette.color(QPalette::Window).lightness(), 80);
    EXPECT_LT(palette.color(QPalette::Base).lightness(), 80);

    // The rest of the program's tests see the look they started with.
    app.setStyle(QStyleFactory::create(styleBefore));
    // Set after the style, so the saved colours have the last word.
    app.setPalette(before);
}

}  // namespace
