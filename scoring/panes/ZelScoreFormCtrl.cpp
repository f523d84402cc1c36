/*
 * Draws a score form as a table of questions and turns clicks and keys into answer requests.
 * SetForm builds the rows and their buttons once per form, and Refresh then copies answers, points
 * and shares from the form into them. The grid does not write an answer itself: clicks and keys
 * both end in Request, which emits answerRequested, and a changed form shows only after the next
 * Refresh or SetForm. Column width and order pass separately between the header and the user
 * configuration.
 */
#include "ZelScoreFormCtrl.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>
#include <numeric>
#include <string>

#include "scoring/ZelScoreArithmetic.h"
#include "settings/XMLSettings.h"

namespace {

// Sets both how many answer buttons a row gets and which digit keys a graded question accepts, so
// the two stay in step.
int AnswerCount(const ZelScoreQuestion& question) {
    return question.GetType() == ZelScoreQuestion::kGraded ? ZelScoreQuestion::kGradeCount : 2;
}

}  // namespace

ZelScoreFormCtrl::ZelScoreFormCtrl(QWidget* parent) : QTableWidget(0, kColumnCount, parent) {
    setObjectName(QStringLiteral("ZelScoreFormCtrl"));
    setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Question"),
                               QStringLiteral("N/A"), QStringLiteral("Answer"),
                               QStringLiteral("Points"), QStringLiteral("Share")});
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionsMovable(true);
    // The question column keeps the width the user gives it, from one login to the next.
    horizontalHeader()->setSectionResizeMode(kQuestion, QHeaderView::Interactive);
    setColumnWidth(kQuestion, kDefaultQuestionWidth);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Table items are editable by default; without this a key or double click could open a text
    // editor in a cell.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
}

void ZelScoreFormCtrl::ApplyColumns(const XMLSettings& config) {
    const int width = config.GetInt(kQuestionWidthKey, kDefaultQuestionWidth);
    // A stored width of zero or less would hide the question text, so it falls back to the
    // default.
    setColumnWidth(kQuestion, width > 0 ? width : kDefaultQuestionWidth);

    // The grid outlives a session: without an order of its own a user gets the columns as the
    // grid is first built, not the last user's.
    std::vector<int> order(kColumnCount);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> stored;
    for (const std::string& text : config.GetList(kOrderKey, "Index")) {
        size_t used = 0;
        try {
            stored.push_back(std::stoi(text, &used));
        } catch (const std::exception&) {
            used = 0;
        }
        // The whole text must be a number: "3x" stops after one of its two characters and is
        // refused. One bad entry empties the list, which then fails the comparison below and
        // leaves the first order.
        if (used == 0 || used != text.size()) {
            stored.clear();
            break;
        }
    }
    std::vector<int> sorted = stored;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, a valid order is exactly 0 to 5. So 2,0,1,3,4,5 is taken, while 0,0,1,2,3,4 or a
    // shorter list is not.
    if (sorted == order)
        order = stored;
    QHeaderView* header = horizontalHeader();
    // Places columns from the left. A column not yet placed stands at or right of the current
    // place, so moving it leaves those already placed alone. With 2,0,1,3,4,5 the first step moves
    // column 2 to the front and the rest already fit.
    for (int visual = 0; visual < kColumnCount; ++visual)
        header->moveSection(header->visualIndex(order[static_cast<size_t>(visual)]), visual);
}

void ZelScoreFormCtrl::StoreColumns(XMLSettings& config) const {
    config.PutInt(kQuestionWidthKey, columnWidth(kQuestion));
    std::vector<std::string> order;
    for (int visual = 0; visual < kColumnCount; ++visual)
        order.push_back(std::to_string(horizontalHeader()->logicalIndex(visual)));
    config.PutList(kOrderKey, "Index", order);
}

// The button is created without a parent; the caller must hand it to a cell or layout, which then
// owns it. The row and answer are fixed at creation, so a form with other rows needs a new
// SetForm.
QToolButton* ZelScoreFormCtrl::MakeButton(int row, int answer, const QString& text) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setCheckable(true);
    // Keys stay with the grid, which answers the current row.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, row, answer] {
        // Clicking the checked Yes button would uncheck it although the answer is still Yes; this
        // puts the check back before anyone hears of the request.
        Refresh();  // the click toggled the button; the answer decides its state
        Request(row, answer);
    });
    return button;
}

void ZelScoreFormCtrl::SetForm(const ZelScoreFormPtr& form) {
    m_form = form;
    // The table deletes its cell widgets along with the rows, so the pointers to them are dropped
    // first.
    m_buttons.clear();
    clearContents();
    setRowCount(0);
    if (!form) {
        Refresh();
        return;
    }
    const auto& questions = form->GetQuestions();
    setRowCount(static_cast<int>(questions.size()));
    for (int row = 0; row < rowCount(); ++row) {
        const ZelScoreQuestion& question = *questions[static_cast<size_t>(row)];
        setItem(row, kNumber, new QTableWidgetItem(QString::number(row + 1)));
        setItem(row, kQuestion, new QTableWidgetItem(QString::fromStdString(question.GetText())));
        setItem(row, kPoints, new QTableWidgetItem);
        setItem(row, kShare, new QTableWidgetItem);

        std::vector<QToolButton*> buttons;
        // The clear button goes first, which puts the button for any answer at index answer + 1;
        // Refresh and AnswerButton rely on this.
        buttons.push_back(MakeButton(row, ZelScoreQuestion::kUnanswered, QStringLiteral("N/A")));
        setCellWidget(row, kClear, buttons.back());
        auto* answers = new QWidget;
        auto* layout = new QHBoxLayout(answers);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(1);
        for (int answer = 0; answer < AnswerCount(question); ++answer) {
            const QString text = question.GetType() == ZelScoreQuestion::kGraded
                                     ? QString::number(answer)
                                     : (answer == 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
            buttons.push_back(MakeButton(row, answer, text));
            layout->addWidget(buttons.back());
        }
        layout->addStretch(1);
        setCellWidget(row, kAnswers, answers);
        m_buttons.push_back(std::move(buttons));
    }
    resizeColumnToContents(kNumber);
    resizeColumnToContents(kClear);
    resizeColumnToContents(kAnswers);
    resizeRowsToContents();
    // Makes the first question current so that keys work at once.
    if (rowCount() > 0)
        setCurrentCell(0, kQuestion);
    Refresh();
}

// A graded question with weight 4 and an earned fraction of 0.25 gives "1.0/4"; a Yes/No question
// with weight 2 gives "2/2" for Yes and "0/2" for No.
QString ZelScoreFormCtrl::PointsText(const ZelScoreQuestion& question) {
    if (!question.IsAnswered())
        return QStringLiteral("-");
    const int weight = question.GetWeight();
    if (question.GetType() == ZelScoreQuestion::kGraded)
        return QString::asprintf("%1.1f/%d", zelscore::EarnedFraction(question) * weight, weight);
    return QString::asprintf("%d/%d", question.GetAnswer() == ZelScoreQuestion::kYes ? weight : 0,
                             weight);
}

QString ZelScoreFormCtrl::ShareText(const ZelScoreQuestion& question, int answeredWeights) {
    if (!question.IsAnswered())
        return QStringLiteral("-");
    // Answered questions may all weigh zero; this avoids dividing by it.
    if (answeredWeights == 0)
        return QString();
    // Weight 4 at fraction 0.5 earns 2 points; out of 8 answered weights that is "25.0%".
    const double points = zelscore::EarnedFraction(question) * question.GetWeight();
    return QString::asprintf("%.1f%%", points * 100.0 / answeredWeights);
}

void ZelScoreFormCtrl::Refresh() {
    if (!m_form)
        return;
    // The divisor is common to all rows, so one new answer can change the share of others; that is
    // why every row is rewritten.
    const int answeredWeights = zelscore::ScoreMaximum(*m_form);
    const auto& questions = m_form->GetQuestions();
    for (int row = 0; row < rowCount() && row < static_cast<int>(questions.size()); ++row) {
        const ZelScoreQuestion& question = *questions[static_cast<size_t>(row)];
        const auto& buttons = m_buttons[static_cast<size_t>(row)];
        for (size_t at = 0; at < buttons.size(); ++at)
            buttons[at]->setChecked(question.GetAnswer() == static_cast<int>(at) - 1);
        item(row, kPoints)->setText(PointsText(question));
        item(row, kShare)->setText(ShareText(question, answeredWeights));
    }
}

QToolButton* ZelScoreFormCtrl::AnswerButton(int row, int answer) const {
    if (row < 0 || row >= static_cast<int>(m_buttons.size()))
        return nullptr;
    const auto& buttons = m_buttons[static_cast<size_t>(row)];
    const int at = answer + 1;
    return at >= 0 && at < static_cast<int>(buttons.size()) ? buttons[static_cast<size_t>(at)]
                                                            : nullptr;
}

QString ZelScoreFormCtrl::CellText(int row, int column) const {
    // The N/A and answer columns hold widgets instead of items, so they give an empty text.
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void ZelScoreFormCtrl::Request(int row, int answer) {
    if (!isEnabled())
        return;
    emit answerRequested(row, answer);
}

void ZelScoreFormCtrl::keyPressEvent(QKeyEvent* event) {
    const int row = currentRow();
    if (!m_form || row < 0 || row >= static_cast<int>(m_form->GetQuestions().size()) ||
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    const ZelScoreQuestion& question = *m_form->GetQuestions()[static_cast<size_t>(row)];
    const bool yesNo = question.GetType() == ZelScoreQuestion::kYesNo;
    // Means that the key is no answer; -1 can't serve, being the request to clear.
    int answer = -2;
    const int key = event->key();
    // A grade's key is the digit on its button; Yes/No answer to Y and N.
    if (!yesNo && key >= Qt::Key_0 && key < Qt::Key_0 + AnswerCount(question))
        answer = key - Qt::Key_0;
    else if (yesNo && key == Qt::Key_Y)
        answer = ZelScoreQuestion::kYes;
    else if (yesNo && key == Qt::Key_N)
        answer = ZelScoreQuestion::kNo;
    else if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        answer = ZelScoreQuestion::kUnanswered;
    if (answer == -2) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    Request(row, answer);
    // Clearing stays on the row, and so does an answer on the last one.
    if (answer != ZelScoreQuestion::kUnanswered && row + 1 < rowCount())
        setCurrentCell(row + 1, currentColumn() < 0 ? kQuestion : currentColumn());
    event->accept();
}
