#pragma once

#include <QToolButton>

#include "index/ReadProblems.h"

// The status bar's word that some recordings could not be read ("12 recordings could not be
// read"); hidden while all could. A click asks for the list (clicked).
class CProblemsHint : public QToolButton {
    Q_OBJECT
public:
    explicit CProblemsHint(QWidget* parent = nullptr);

    void SetProblems(const ReadProblems::Snapshot& problems);
};
