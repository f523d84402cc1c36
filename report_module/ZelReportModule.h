#pragma once

class QWidget;

// The frame class of the host's document windows: puts a view into a new frame window of the
// host's main window, shows it and returns the frame; nullptr when there is no main window.
using ChildFrameClass = QWidget* (*)(QWidget* view);

// Registers the report window type with the running application: the report template goes
// after the host's own templates. Does nothing without a running application.
extern "C" __attribute__((visibility("default"))) void LoadExtDll_ZelReportView(
    ChildFrameClass frameClass);
