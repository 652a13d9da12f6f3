#include "ui/CellEntryTableView.h"

#include <QKeyEvent>

CellEntryTableView::CellEntryTableView(QWidget* parent) : QTableView(parent) {}

CellEntryTableView::~CellEntryTableView()
{
    // The editors outlive this part of the view: they must not report their end to it.
    for (QWidget* editor : m_openEditors + m_releasedEditors)
        disconnect(editor, nullptr, this, nullptr);
}

void CellEntryTableView::setModel(QAbstractItemModel* model)
{
    disconnect(m_resetConnection);
    QTableView::setModel(model);
    // A reset releases every open editor without closing it.
    if (model != nullptr)
        m_resetConnection = connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            m_releasedEditors.append(m_openEditors);
            m_openEditors.clear();
        });
}

bool CellEntryTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!QTableView::edit(index, trigger, event))
        return false;
    if (QWidget* editor = indexWidget(index); editor != nullptr && !m_openEditors.contains(editor)) {
        m_openEditors.append(editor);
        editor->installEventFilter(this);
        connect(editor, &QObject::destroyed, this, [this, editor] {
            m_openEditors.removeAll(editor);
            m_releasedEditors.removeAll(editor);
            if (m_enterEditor == editor)
                m_enterEditor = nullptr;
        });
    }
    return true;
}

bool CellEntryTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* editor = qobject_cast<QWidget*>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_openEditors.contains(editor))
            m_enterEditor = editor;
    }
    return QTableView::eventFilter(watched, event);
}

void CellEntryTableView::commitData(QWidget* editor)
{
    // A released editor's value was taken, or dropped with the rows it belonged to.
    if (!m_openEditors.contains(editor))
        return;
    QTableView::commitData(editor);
}

void CellEntryTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Enter goes on to the next cell as Tab does.
    if (editor != nullptr && editor == m_enterEditor) {
        m_enterEditor = nullptr;
        if (hint == QAbstractItemDelegate::SubmitModelCache || hint == QAbstractItemDelegate::NoHint)
            hint = QAbstractItemDelegate::EditNextItem;
    }
    if (m_openEditors.removeOne(editor)) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    if (!m_releasedEditors.removeOne(editor))
        return;
    // A reset during the commit took the editor away: the focus it had stays in the view.
    setFocus();
    moveToCellAfter(hint);
}

void CellEntryTableView::moveToCellAfter(QAbstractItemDelegate::EndEditHint hint)
{
    if (hint != QAbstractItemDelegate::EditNextItem && hint != QAbstractItemDelegate::EditPreviousItem)
        return;
    const QModelIndex current = currentIndex();
    if (hint == QAbstractItemDelegate::EditNextItem && m_rowEnd && current.isValid() &&
        current.column() == model()->columnCount(current.parent()) - 1 && m_rowEnd(current))
        return;
    const QModelIndex next =
        moveCursor(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious, Qt::NoModifier);
    if (!next.isValid())
        return;
    setCurrentIndex(next);
    if (next.flags() & Qt::ItemIsEditable)
        edit(next);
}
