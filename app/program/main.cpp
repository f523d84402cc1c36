#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/SonnexApp.h"
#include "app/StallWatch.h"

int main(int argc, char** argv) {
    // Answered before the application object exists, so it needs no display and never hands
    // the command line to a running copy.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Sonnex %s\n", CSonnexApp::GetVersionText().toUtf8().constData());
            return 0;
        }
    }
    // Text reaches the database and the file system as UTF-8.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_CTYPE, "C.UTF-8");
    CSonnexApp app(argc, argv);
    StallWatch::StartFromEnvironment(&app);
    if (!app.InitInstance())
        return app.ExitInstance(0);
    return app.ExitInstance(app.exec());
}
