#include <clocale>

#include "app/SonnexApp.h"

int main(int argc, char** argv) {
    // Text reaches the database and the file system as UTF-8.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_CTYPE, "C.UTF-8");
    CSonnexApp app(argc, argv);
    if (!app.InitInstance())
        return app.ExitInstance(0);
    return app.ExitInstance(app.exec());
}
