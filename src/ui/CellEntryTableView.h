#pragma once

#include <QList>
#include <QTableView>

#include <functional>

// A table view for typing values cell after cell, over a model that may reset itself while it
// takes a value (a sorted table that re-reads its rows, for example):
//
// - Tab, Back-tab and Enter in an editor commit it and open the editor of the next (previous)
//   cell, counted from the current cell after the commit, so a model that moves the committed
//   row sets the current cell to the row's new place and the entry goes on from there;
// - the view keeps the keyboard focus when a reset took away the editor that had it;
// - an editor a reset has released is neither committed nor closed again;
// - Tab or Enter on the last cell of a row asks the row-end handler first: a table that starts a
//   new row there (a row typed as new, the last row) says so by returning true.
class CellEntryTableView : public QTableView
{
    Q_OBJECT
public:
    explicit CellEntryTableView(QWidget* parent = nullptr);
    ~CellEntryTableView() override;

    using QTableView::edit;
    void setModel(QAbstractItemModel* model) override;
    // Called with the current cell when Tab or Enter leaves the last cell of a row; true when the
    // handler has moved the entry on itself.
    void setRowEndHandler(std::function<bool(const QModelIndex&)> handler) { m_rowEnd = std::move(handler); }

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveToCellAfter(QAbstractItemDelegate::EndEditHint hint);

    // Editors this view opened and has not closed yet, and those a reset took away.
    QList<QWidget*> m_openEditors;
    QList<QWidget*> m_releasedEditors;
    // The editor in which Enter was pressed.
    QWidget* m_enterEditor = nullptr;
    QMetaObject::Connection m_resetConnection;
    std::function<bool(const QModelIndex&)> m_rowEnd;
};
