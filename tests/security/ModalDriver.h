#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>

#include "tests/support/TestApplication.h"

// Answers the modal boxes a dialog opens while the test drives it: each new modal window is
// handed to the next step in order. Message boxes without a step of their own are recorded and
// answered with their default (or escape) button.
class ModalDriver {
public:
    using Step = std::function<void(QWidget*)>;

    ModalDriver() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    void Then(Step step) { m_steps.push_back(std::move(step)); }
    // The next message box is answered with this button.
    void Answer(QMessageBox::StandardButton button) {
        Then([button](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->button(button)->click();
        });
    }

    QStringList texts;  // every message box seen

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("driven").toBool())
            return;
        modal->setProperty("driven", true);
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box)
            texts << box->text();
        if (!m_steps.empty()) {
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            step(modal);
        } else if (box) {
            QAbstractButton* button =
                box->defaultButton() ? box->defaultButton() : box->escapeButton();
            if (button)
                button->click();
            else
                box->done(0);
        }
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
};
