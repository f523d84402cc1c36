/*
 * Opens report windows through the module's document template and checks the view, its control,
 * its commands and the printed pages. The fixture publishes its document area in g_area, loads the
 * module with MakeFrame, and Open then turns a "title|connection|definition" string into a view.
 * Reports load asynchronously, so tests wait for the loaded signal or the renderer before judging
 * the outcome. The control factory and printer source are static settings that outlive a test, so
 * the fixture's destructor resets them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "core/WinApp.h"
#include "report_module/ZelReportDoc.h"
#include "report_module/ZelReportFormControl.h"
#include "report_module/ZelReportModule.h"
#include "report_module/ZelReportRenderer.h"
#include "report_module/ZelReportView.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestApplication.h"
#include "ui/CommandIds.h"

namespace {

// The host's side: an application object with its own template first, and a document area
// for the report windows.
class HostApp : public CWinApp {
public:
    // Takes index 0, so the module's own template lands at index 1, where Open looks for it.
    HostApp() { AddDocTemplate(std::make_unique<CDocTemplate>(130, QStringLiteral("\nUntitled"))); }
};

// MakeFrame is handed over as a plain function and cannot capture the area, so it finds it here.
// Null outside a fixture, and MakeFrame does not check.
QMdiArea* g_area = nullptr;

QWidget* MakeFrame(QWidget* view) {
    QMdiSubWindow* frame = g_area->addSubWindow(view);
    // A closed sub-window is deleted and leaves the area's list; otherwise it would only be hidden
    // and still be counted by subWindowList().
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->show();
    return frame;
}

class ReportWindowTest : public ::testing::Test {
protected:
    // The members exist before this body runs, so the module finds a live application to register
    // with.
    ReportWindowTest() {
        area.resize(900, 700);
        area.show();
        g_area = &area;
        LoadExtDll_ZelReportView(&MakeFrame);
    }
    // This body runs before the members are destroyed, so g_area is cleared while the area still
    // exists. The printer source may hold references to a test's locals and must not survive it.
    ~ReportWindowTest() override {
        ZelReportView::SetControlFactory({});
        ZelReportFormControl::SetPrinterSource({});
        g_area = nullptr;
    }

    // The view is reached as the QObject parent of its document. Null when the template is absent,
    // the open fails, or the document or its parent is of another type.
    ZelReportView* Open(const QString& documentPath) {
        CDocTemplate* reports = app.GetDocTemplate(1);
        if (!reports)
            return nullptr;
        CDocument* document = reports->OpenDocumentFile(documentPath);
        auto* report = dynamic_cast<ZelReportDoc*>(document);
        return report ? qobject_cast<ZelReportView*>(report->parent()) : nullptr;
    }

    // Declaration order matters: the QApplication must exist before the first widget, and app is
    // destroyed before area.
    QApplication& qapp = TestApplication();
    QMdiArea area;
    HostApp app;
};

TEST_F(ReportWindowTest, TheReportTemplateIsRegisteredSecondAndOnlyWithAnApplication) {
    EXPECT_EQ(app.GetDocTemplateCount(), 2u);
    ASSERT_NE(app.GetDocTemplate(1), nullptr);
    EXPECT_EQ(app.GetDocTemplate(1)->ResourceId(), 4000);
    // No file type of its own.
    EXPECT_TRUE(app.GetDocTemplate(1)->GetDocString(CDocTemplate::FilterExt).isEmpty());
}

TEST(ReportModuleWithoutApp, LoadingAddsNothing) {
    // Holds only if no fixture's application is still registered from an earlier test.
    ASSERT_EQ(CWinApp::AfxGetApp(), nullptr);
    LoadExtDll_ZelReportView(&MakeFrame);  // must not crash or register anywhere
    EXPECT_EQ(CWinApp::AfxGetApp(), nullptr);
}

TEST(ReportDocPath, SplitsOnTheFirstTwoBarsOnly) {
    struct Case {
        const char* path;
        const char* title;
        const char* connection;
        const char* definition;
    };
    // In "T|D|R|S" the first bar ends the title, the second ends the connection, and the rest,
    // "R|S", is the definition. With one bar, as in "T|D", the D is dropped. "Untitled" stands in
    // only when there is no bar; an empty title before a bar stays empty.
    const Case cases[] = {
        {"T|D|R", "T", "D", "R"},
        {"T|D|R|S", "T", "D", "R|S"},
        {"T||/reports/Daily.rpt", "T", "", "/reports/Daily.rpt"},
        {"T|D", "T", "", ""},
        {"no bars at all", "Untitled", "", ""},
        {"|driver={x};database=file:/tmp/db1|", "", "driver={x};database=file:/tmp/db1", ""},
    };
    for (const Case& c : cases) {
        ZelReportDoc document;
        EXPECT_TRUE(document.OnOpenDocument(QString::fromUtf8(c.path))) << c.path;
        EXPECT_EQ(document.GetTitle().toStdString(), c.title) << c.path;
        EXPECT_EQ(document.GetConnectionString().toStdString(), c.connection) << c.path;
        EXPECT_EQ(document.GetReportFileName().toStdString(), c.definition) << c.path;
    }
}

TEST_F(ReportWindowTest, AWindowOpensWithItsTitleAndTheControlFillsIt) {
    ZelReportView* view = Open(QStringLiteral("Daily|driver={none}|/nowhere/Daily.rpt"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Control(), nullptr);
    // Attached before events are processed below. The resize loop may already deliver the signal,
    // so the wait further down runs only if the spy is still empty; otherwise it would time out
    // waiting for a second one.
    QSignalSpy loaded(view->Control(), &ZelReportFormControl::loaded);
    EXPECT_EQ(view->parentWidget()->windowTitle(), QStringLiteral("Daily"));
    // The placeholder gave way to the control.
    EXPECT_EQ(
        view->findChildren<QWidget*>(QStringLiteral("4000"), Qt::FindDirectChildrenOnly).size(), 1);
    for (const QSize size : {QSize(500, 400), QSize(800, 300)}) {
        view->parentWidget()->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->Control()->geometry(), view->rect());
    }
    // The opener retitles the window afterwards.
    view->GetDocument()->SetTitle(QStringLiteral("All Calls - Report"));
    EXPECT_EQ(view->parentWidget()->windowTitle(), QStringLiteral("All Calls - Report"));

    // A definition that is not there is told in the window, not a crash.
    if (loaded.isEmpty()) {
        ASSERT_TRUE(loaded.wait(10000));
    }
    EXPECT_FALSE(loaded.first().first().toBool());
    auto* status = view->Control()->findChild<QLabel*>();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().contains(QStringLiteral("Daily.rpt")))
        << status->text().toStdString();
}

TEST_F(ReportWindowTest, TheSameReportTwiceGivesTwoWindowsAndCloseFileKeepsThem) {
    ZelReportView* first = Open(QStringLiteral("Daily||/nowhere/Daily.rpt"));
    ZelReportView* second = Open(QStringLiteral("Daily||/nowhere/Daily.rpt"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(area.subWindowList().size(), 2);
    EXPECT_TRUE(second->IsCommandEnabled(Command::FileClose));
    // The command is accepted but closes neither window. Events are processed before counting so
    // that a queued close would show.
    EXPECT_TRUE(second->RunCommand(Command::FileClose));
    QCoreApplication::processEvents();
    EXPECT_EQ(area.subWindowList().size(), 2);
}

// Width and height in points of each page of a PDF file.
std::vector<QSizeF> PdfPageSizes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<QSizeF> sizes;
    // Finds page boxes that start at the origin and are written as plain text. The bytes are read
    // as Latin-1, which maps each byte to one character, so binary streams cannot upset the
    // search.
    static const QRegularExpression box(
        QStringLiteral(R"(/MediaBox \[\s*0 0 ([0-9.]+) ([0-9.]+)\s*\])"));
    auto matches = box.globalMatch(QString::fromLatin1(file.readAll()));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        sizes.emplace_back(match.captured(1).toDouble(), match.captured(2).toDouble());
    }
    return sizes;
}

// Reports print on the printer the host keeps for its session: on their own page until a page
// set-up was chosen there, then on the chosen page, which printing leaves as it was set.
TEST_F(ReportWindowTest, ReportsPrintOnTheHostsPrinterAndItsChosenPage) {
    TempDir dir;
    const QString definition = QString::fromStdString(dir.File("Portrait.rpt"));
    {
        QFile file(definition);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<report title="Portrait" page-size="A4" orientation="portrait">
                        <text style="title">Two calls</text><page-break/><text>Second page</text>
                      </report>)");
    }
    const QPageLayout chosen(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                             QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    struct Case {
        bool pageChosen;
        QSizeF points;
    };
    // A4 is 210 x 297 mm, and 210 / 25.4 * 72 gives 595.3 points. A5 across is 210 x 148 mm, so
    // both widths agree and only the height, 841.9 or 419.5, tells the cases apart.
    const Case cases[] = {{false, {595.3, 841.9}},  // the report's A4, upright
                          {true, {595.3, 419.5}}};  // the chosen A5, across
    for (const Case& c : cases) {
        QPrinter host(QPrinter::HighResolution);
        host.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = QString::fromStdString(dir.File(c.pageChosen ? "a5.pdf" : "a4.pdf"));
        host.setOutputFileName(pdf);
        // Set in both cases, so the pageChosen flag alone decides whether this layout or the
        // report's own page is used.
        host.setPageLayout(chosen);
        // Captures locals of this pass by reference, so printing has to finish before the pass
        // ends.
        ZelReportFormControl::SetPrinterSource([&host, &c] {
            return ZelReportFormControl::HostPrinter{&host, c.pageChosen};
        });

        ZelReportView* view = Open(QStringLiteral("Portrait||") + definition);
        ASSERT_NE(view, nullptr);
        // The renderer stays null until loading is done.
        ASSERT_TRUE(
            QTest::qWaitFor([view] { return view->Control()->Renderer() != nullptr; }, 10000));
        ASSERT_TRUE(view->Control()->Renderer()->Error().isEmpty())
            << view->Control()->Renderer()->Error().toStdString();
        ASSERT_TRUE(view->RunCommand(Command::FilePrintDirect));

        // Read straight after the command, which must therefore have written the whole PDF before
        // returning.
        const std::vector<QSizeF> pages = PdfPageSizes(pdf);
        ASSERT_EQ(pages.size(), 2u) << c.pageChosen;
        for (const QSizeF& page : pages) {
            EXPECT_NEAR(page.width(), c.points.width(), 1.0) << c.pageChosen;
            EXPECT_NEAR(page.height(), c.points.height(), 1.0) << c.pageChosen;
        }
        if (c.pageChosen) {
            EXPECT_TRUE(host.pageLayout().isEquivalentTo(chosen));
        }
    }
}

TEST_F(ReportWindowTest, WithoutAControlTheViewLoadsNothing) {
    // Has to be set before Open, as the view gets its control while it is being opened. With none,
    // the view still opens but refuses its print commands.
    ZelReportView::SetControlFactory([](QWidget*) { return nullptr; });
    ZelReportView* view = Open(QStringLiteral("T||/nowhere/Daily.rpt"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Control(), nullptr);
    EXPECT_FALSE(view->IsCommandEnabled(Command::FilePrint));
    EXPECT_FALSE(view->RunCommand(Command::FilePrintPreview));
    view->LoadReport(QStringLiteral("/nowhere/Daily.rpt"));  // nothing to load into
}

}  // namespace
