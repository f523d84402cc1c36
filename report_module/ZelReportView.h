#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "report_module/ZelReportFormControl.h"
#include "ui/CommandTarget.h"

class ZelReportDoc;

// The view of a report window: a form whose placeholder gives way to the report control on the
// first update, which then fills the view and loads the document's report once.
class ZelReportView : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    // Makes the report control; nullptr when it cannot be made.
    using ControlFactory = std::function<ZelReportFormControl*(QWidget* parent)>;
    static void SetControlFactory(ControlFactory factory);

    // Takes the document over: it goes with the view.
    explicit ZelReportView(ZelReportDoc* document, QWidget* parent = nullptr);

    ZelReportDoc* GetDocument() const { return m_document; }
    ZelReportFormControl* Control() const { return m_control; }

    // Makes the control in place of the placeholder when there is none yet; false when it
    // could not be made (the user is told).
    bool DoDataExchange();
    void OnInitialUpdate();
    void LoadReport(const QString& definitionPath);

    bool RunCommand(int command) override;
    bool IsCommandEnabled(int command) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void FitControl();

    ZelReportDoc* m_document;
    QPointer<QWidget> m_placeholder;
    QPointer<ZelReportFormControl> m_control;
};
