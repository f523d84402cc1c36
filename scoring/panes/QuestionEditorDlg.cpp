/*
 * Edits a question owned by the caller through boxes that hold working copies of its values. The
 * constructor fills the boxes, choosing a predefined question overwrites them, and accept alone
 * writes them back, so cancelling leaves the question as it was. The question is held by reference
 * and must outlive the dialog. Index 0 of the type box is Yes/No and index 1 is graded; the index
 * conversions rely on that order.
 */
#include "scoring/panes/QuestionEditorDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <algorithm>

namespace {

constexpr int kMostWeight = 100;

}  // namespace

// A type other than graded gets the Yes/No icon, the same fallback that SetType uses.
QIcon QuestionTypeIcon(int type) {
    QStyle* style = QApplication::style();
    return style->standardIcon(type == ZelScoreQuestion::kGraded ? QStyle::SP_FileDialogDetailedView
                                                                 : QStyle::SP_DialogApplyButton);
}

QuestionEditorDlg::QuestionEditorDlg(ZelScoreQuestion& question,
                                     std::vector<ZelScoreQuestionPtr> predefined, QWidget* parent)
    : QDialog(parent), m_question(question), m_predefined(std::move(predefined)) {
    setWindowTitle(QStringLiteral("Edit Question"));
    setObjectName(QStringLiteral("QuestionEditorDlg"));

    m_type = new QComboBox(this);
    m_type->addItem(QuestionTypeIcon(ZelScoreQuestion::kYesNo), QStringLiteral("Yes/No"));
    m_type->addItem(QuestionTypeIcon(ZelScoreQuestion::kGraded), QStringLiteral("Graded"));
    m_type->setCurrentIndex(question.GetType() == ZelScoreQuestion::kGraded ? 1 : 0);

    m_text = new QComboBox(this);
    m_text->setEditable(true);
    // Typed text must not become a list item, because OnPredefinedChosen uses an item's index as
    // an index into m_predefined.
    m_text->setInsertPolicy(QComboBox::NoInsert);
    m_text->setMinimumContentsLength(40);
    // Sorting the member itself keeps it in step with the box items. The entries are dereferenced,
    // so none may be null.
    std::stable_sort(m_predefined.begin(), m_predefined.end(),
                     [](const ZelScoreQuestionPtr& a, const ZelScoreQuestionPtr& b) {
                         return QString::fromStdString(a->GetText())
                                    .localeAwareCompare(QString::fromStdString(b->GetText())) < 0;
                     });
    for (const auto& each : m_predefined)
        m_text->addItem(QString::fromStdString(each->GetText()));
    // Adding the first item selects it, so the selection is cleared before the question's own text
    // is put in.
    m_text->setCurrentIndex(-1);
    m_text->setEditText(QString::fromStdString(question.GetText()));
    connect(m_text, &QComboBox::activated, this, &QuestionEditorDlg::OnPredefinedChosen);

    m_weight = new QSpinBox(this);
    m_weight->setRange(0, kMostWeight);
    // A weight of 150 shows as 100, and accepting the dialog then stores 100.
    m_weight->setValue(std::clamp(question.GetWeight(), 0, kMostWeight));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QuestionEditorDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QuestionEditorDlg::reject);

    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("&Type:"), m_type);
    layout->addRow(QStringLiteral("&Question:"), m_text);
    layout->addRow(QStringLiteral("&Weight:"), m_weight);
    layout->addRow(buttons);
}

void QuestionEditorDlg::OnPredefinedChosen(int index) {
    if (index < 0 || index >= static_cast<int>(m_predefined.size()))
        return;
    const ZelScoreQuestion& chosen = *m_predefined[static_cast<size_t>(index)];
    m_text->setEditText(QString::fromStdString(chosen.GetText()));
    m_type->setCurrentIndex(chosen.GetType() == ZelScoreQuestion::kGraded ? 1 : 0);
    m_weight->setValue(std::clamp(chosen.GetWeight(), 0, kMostWeight));
}

void QuestionEditorDlg::accept() {
    m_question.SetType(m_type->currentIndex() == 1 ? ZelScoreQuestion::kGraded
                                                   : ZelScoreQuestion::kYesNo);
    m_question.SetText(m_text->currentText().toStdString());
    m_question.SetWeight(m_weight->value());
    QDialog::accept();
}
