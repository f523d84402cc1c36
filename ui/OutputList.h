#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QStringList>
#include <deque>

// The lines of one output tab, oldest first, at most `maxLines` of them (0: no limit). Batches
// come in as one insertion and at most one removal of the oldest lines, so a full list takes a
// burst of new lines in one step.
class COutputLines : public QAbstractListModel {
    Q_OBJECT
public:
    explicit COutputLines(int maxLines, QObject* parent = nullptr);

    void Append(const QStringList& lines);
    void Replace(const QStringList& lines);
    void Clear();
    const QString& Line(int row) const { return m_lines[static_cast<size_t>(row)]; }
    int MaxLines() const { return m_maxLines; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const int m_maxLines;
    std::deque<QString> m_lines;
};

class QAction;
class QSortFilterProxyModel;

// One tab of the output pane: a list of text lines in the default font. The context menu
// copies the selected lines, clears the list or hides the pane; in a tab that offers it, "Show
// SQL" shows the lines of the statements run (IsSqlLogLine), which are hidden until then. The
// view never scrolls by itself when lines are added.
class COutputList : public QListView {
    Q_OBJECT
public:
    // Context menu commands.
    static constexpr int kCopy = 57634;
    static constexpr int kClear = 57632;
    static constexpr int kHide = 149;
    static constexpr int kShowSql = 150;

    explicit COutputList(int maxLines, QWidget* parent = nullptr);

    // Adds "Show SQL" to the context menu; SQL lines are hidden until it is checked.
    void OfferSqlFilter();
    // The "Show SQL" item, nullptr when the tab does not offer it.
    QAction* ShowSqlAction() const { return m_showSql; }

    void AppendLines(const QStringList& lines);
    // The whole content at once; the last line is scrolled into view.
    void SetLines(const QStringList& lines);
    void Clear();
    // Every line kept, shown or not.
    int Count() const { return m_lines->rowCount(); }
    QString Line(int row) const { return m_lines->Line(row); }
    // The lines shown, in the view's rows.
    int ShownCount() const;
    QString ShownLine(int row) const;
    // The selected lines, in list order, one per line.
    QString SelectedText() const;

signals:
    // "Hide" was chosen: the pane should close.
    void hideRequested();

private:
    COutputLines* m_lines;
    QSortFilterProxyModel* m_shown = nullptr;
    QAction* m_showSql = nullptr;
};
