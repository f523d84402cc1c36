// sonnexctl-report: the "report" command of sonnexctl in a program of its own. Rendering needs
// Qt's GUI libraries; sonnexctl hands the command over here so that its other commands (the
// indexer above all) do not load them.

#include <clocale>
#include <string>
#include <vector>

#include "tools/sonnexctl/ReportCommand.h"

int main(int argc, char** argv) {
    setlocale(LC_CTYPE, "C.UTF-8");
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "report")
        args.insert(args.begin(), "report");
    return RunReportCommand(args);
}
