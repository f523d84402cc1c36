#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "index/ZelCallsDatabase.h"
#include "tests/support/TempDir.h"

// The one GUI application object a test program needs for fonts and painting.
void GuiApplication();

// A report database built the way a call list builds one: an index with known calls and score
// cards, and the real report data builder over a list of them.
//
// Call i (1..n): Monday 2023-11-13 08:00 UTC plus 2 hours per call (12 calls a day), lasting
// 60*i seconds, incoming when i is odd; caller "2125550" followed by i in three digits;
// extension "Front desk", "201" or "Sales, \"East\"" by i modulo 3. Call 1 has a comment with a
// comma, quotes and a line break, and calls 1 and 2 have score cards with three answers each: Yes,
// No and a grade of 4 of 5.
class ReportFixture {
public:
    explicit ReportFixture(int calls);
    // A report database of the listed calls (all when empty); returns its connection string.
    std::string Build(const std::vector<int>& calls = {});
    // Changes the index's calls or score cards before a Build.
    void Change(const std::string& sql);

    std::string File(const std::string& name) const { return dir.File(name); }
    std::string reportFile;
    TempDir dir;
    ZelCallsDatabase db;

private:
    int m_calls;
    int m_builds = 0;
};

// The text of a PDF's pages (all when first is 0), as pdftotext gives it.
QString PdfText(const QString& pdf, int first = 0, int last = 0);
int PdfPages(const QString& pdf);
// Page 1 at 50 dots per inch, as pdftoppm draws it.
QImage PdfFirstPage(const QString& pdf);
// Pixels that are not white.
int InkPixels(const QImage& image);
// A definition file written into the folder.
QString WriteDefinition(const std::string& folder, const QString& name, const QString& xml);
