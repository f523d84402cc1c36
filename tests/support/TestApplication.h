#pragma once

#include <QApplication>

// The one application object of a widget test program, made on first use and kept for the
// program's life.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
