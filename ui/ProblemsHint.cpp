/*
 * Sets up a flat warning button that starts hidden and then follows the hint text worked out by
 * CProblemsTab: a non-empty text shows it, an empty one hides it.
 */
#include "ui/ProblemsHint.h"

#include <QStyle>

#include "ui/ProblemsTab.h"

CProblemsHint::CProblemsHint(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("ProblemsHint"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    setToolTip(QStringLiteral("Show what could not be read, and why, in the Logs pane"));
    setVisible(false);
}

void CProblemsHint::SetProblems(const ReadProblems::Snapshot& problems) {
    const QString text = CProblemsTab::HintText(problems);
    setText(text);
    setVisible(!text.isEmpty());
}
