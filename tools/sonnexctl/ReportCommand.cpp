// Renders a report definition over the calls a filter selects into a PDF, without a window.

#include "tools/sonnexctl/ReportCommand.h"

#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "report_module/ZelReportRenderer.h"
#include "reports/ListReport.h"
#include "tools/sonnexctl/ReportDbCommand.h"

namespace {

int Usage(const std::string& message) {
    std::fprintf(stderr, "sonnexctl: %s\nTry 'sonnexctl --help'.\n", message.c_str());
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "sonnexctl: %s\n", message.c_str());
    return 1;
}

}  // namespace

// Arguments are read from index 1 because args[0] is the command word itself. Bad arguments end
// with status 2, and a definition, database or rendering that fails ends with status 1.
int RunReportCommand(const std::vector<std::string>& args) {
    std::string definition;
    std::string filterFile;
    std::vector<std::string> folders;
    std::string output;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option at the very end has no value, so it matches no branch and is reported as an
        // unexpected argument. The same happens to a second definition. A repeated --folder adds a
        // folder, while a repeated --filter or -o replaces the earlier value.
        const bool hasValue = i + 1 < args.size();
        if (a == "--filter" && hasValue)
            filterFile = args[++i];
        else if (a == "--folder" && hasValue)
            folders.push_back(args[++i]);
        else if (a == "-o" && hasValue)
            output = args[++i];
        else if (definition.empty() && !a.starts_with("-"))
            definition = a;
        else
            return Usage("unexpected argument '" + a + "'");
    }
    if (definition.empty() || output.empty())
        return Usage("report needs a report definition and -o FILE.pdf");
    std::error_code error;
    if (!std::filesystem::is_regular_file(definition, error))
        return Fail(definition + ": no such report definition");

    // The report's data goes into a temporary file of its own, removed when done.
    const std::string database = list_report::NewReportFile();
    if (database.empty())
        return Fail("no temporary file can be made for the report's data");
    // The guard removes the database on every return below, failures included. It is declared
    // before the application and the renderer, so it is destroyed after both, once the renderer is
    // gone. The error_code overload keeps the destructor from throwing.
    struct RemoveFile {
        std::string path;
        ~RemoveFile() {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } removeDatabase{database};

    std::string message;
    const std::string connection = BuildReportDatabase(filterFile, folders, database, message);
    if (connection.empty())
        return Fail(message);

    // Fonts and PDF need a GUI application; no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication takes argc by reference and keeps using argv, so these variables must live
    // as long as the application object.
    int argc = 1;
    char name[] = "sonnexctl";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);

    // The renderer is created after the application object and therefore destroyed before it.
    ZelReportRenderer renderer;
    if (!renderer.LoadReport(QString::fromStdString(definition),
                             QString::fromStdString(connection)))
        return Fail(renderer.Error().toStdString());
    QString exportError;
    if (!renderer.ExportPdf(QString::fromStdString(output), exportError))
        return Fail(output + ": " + exportError.toStdString());
    std::printf("%s: %d page%s\n", std::filesystem::absolute(output, error).c_str(),
                renderer.PageCount(), renderer.PageCount() == 1 ? "" : "s");
    return 0;
}
