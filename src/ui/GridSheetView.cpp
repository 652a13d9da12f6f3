#include "ui/GridSheetView.h"

#include "common/GridSheet.h"
#include "ui/GridSheetModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTimer>

namespace {

// The edit a click on the selected cell starts after the double-click time, and the trigger of the
// edit asked for before it; a child of the view.
class DelayedEdit : public QTimer
{
public:
    explicit DelayedEdit(QObject* view) : QTimer(view)
    {
        setObjectName(kName);
        setSingleShot(true);
    }
    static DelayedEdit* of(const QObject* view)
    {
        return static_cast<DelayedEdit*>(view->findChild<QTimer*>(kName, Qt::FindDirectChildrenOnly));
    }
    QAbstractItemView::EditTrigger lastTrigger = QAbstractItemView::NoEditTriggers;

private:
    static constexpr const char* kName = "GridSheetViewDelayedEdit";
};

} // namespace

GridSheetView::GridSheetView(GridSheet& sheet, QWidget* parent)
    : QTableView(parent), m_model(new GridSheetModel(sheet, this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GridSheetView::writeSelectionToSheet);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &GridSheetView::writeSelectionToSheet);
    connect(m_model, &GridSheetModel::refreshed, this, [this] {
        applyColumns();
        showSheetSelection();
    });
    connect(m_model, &GridSheetModel::entryRefused, this, [this] { m_entryRefused = true; });
    // A reset releases every editor without closing it one by one.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_openEditors.clear();
        m_enterEditor = nullptr;
    });
    auto* delayed = new DelayedEdit(this);
    connect(delayed, &QTimer::timeout, this, [this] {
        if (currentIndex().isValid())
            edit(currentIndex(), AllEditTriggers, nullptr);
    });
    applyColumns();
    showSheetSelection();
}

GridSheet& GridSheetView::sheet() const
{
    return m_model->sheet();
}

void GridSheetView::refresh()
{
    m_model->refresh();
}

void GridSheetView::applyColumns()
{
    const GridSheet& s = sheet();
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int col = 1; col <= s.maxCol(); ++col) {
        setColumnHidden(col - 1, s.isColHidden(col));
        const int widthChars = s.colWidth(col);
        if (widthChars > 0)
            setColumnWidth(col - 1, widthChars * charWidth + 8);
    }
}

void GridSheetView::showSheetSelection()
{
    const GridSheet& s = sheet();
    const GridSheet::Range r = s.selection();
    if (s.maxRow() < 1 || s.maxCol() < 1 || r.row1 < 1 || r.col1 < 1 || r.row1 > s.maxRow() ||
        r.col1 > s.maxCol())
        return;
    const int row2 = std::clamp(std::max(r.row1, r.row2), 1, s.maxRow());
    const int col2 = std::clamp(std::max(r.col1, r.col2), 1, s.maxCol());
    m_applyingSelection = true;
    const QModelIndex first = m_model->index(r.row1 - 1, r.col1 - 1);
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(first, m_model->index(row2 - 1, col2 - 1)),
                             QItemSelectionModel::ClearAndSelect);
    m_applyingSelection = false;
}

void GridSheetView::writeSelectionToSheet()
{
    if (m_applyingSelection)
        return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    const QModelIndex current = selectionModel()->currentIndex();
    if (selected.isEmpty()) {
        if (!current.isValid())
            return;
        sheet().setActiveCell(current.row() + 1, current.column() + 1);
    } else if (selected.size() == 1) {
        sheet().setActiveCell(selected.front().row() + 1, selected.front().column() + 1);
    } else {
        GridSheet::Range r{selected.front().row() + 1, selected.front().column() + 1, 0, 0};
        r.row2 = r.row1;
        r.col2 = r.col1;
        for (const QModelIndex& i : selected) {
            r.row1 = std::min(r.row1, i.row() + 1);
            r.col1 = std::min(r.col1, i.column() + 1);
            r.row2 = std::max(r.row2, i.row() + 1);
            r.col2 = std::max(r.col2, i.column() + 1);
        }
        sheet().setSelection(r);
    }
    emit sheetSelectionChanged();
}

bool GridSheetView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // A click on the selected cell starts its edit after the double-click time, as the base class
    // does, but on a timer of this view: the base class refuses every edit while its own timer
    // runs, so keys typed at once after such a click went to a keyboard search and were lost.
    DelayedEdit* delayed = DelayedEdit::of(this);
    const EditTrigger lastTrigger = delayed->lastTrigger;
    delayed->lastTrigger = trigger;
    if (trigger == SelectedClicked) {
        // The release that follows a double click is no click of its own.
        if (lastTrigger == DoubleClicked || !editTriggers().testFlag(SelectedClicked) || !index.isValid())
            return false;
        delayed->start(QApplication::doubleClickInterval());
        return true;
    }
    delayed->stop();
    // A cell already being edited keeps what was typed into it.
    if (QWidget* open = index.isValid() ? indexWidget(index) : nullptr;
        event == nullptr && open != nullptr && m_openEditors.contains(open)) {
        open->setFocus();
        return true;
    }
    if (!QTableView::edit(index, trigger, event))
        return false;
    if (QWidget* editor = indexWidget(index); editor != nullptr && !m_openEditors.contains(editor)) {
        m_openEditors.append(editor);
        editor->installEventFilter(this);
    }
    return true;
}

bool GridSheetView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* editor = qobject_cast<QWidget*>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_openEditors.contains(editor)) {
            m_enterEditor = editor;
            m_entryRefused = false;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void GridSheetView::commitData(QWidget* editor)
{
    // An editor a reset released (or one already closed) has nothing left to commit here.
    if (!m_openEditors.contains(editor))
        return;
    QTableView::commitData(editor);
}

void GridSheetView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A delegate may ask twice, e.g. once when a message box takes the focus from the editor and
    // once more for the Enter that committed it; a closed editor is hidden until it is deleted.
    const bool tracked = m_openEditors.removeOne(editor);
    if (!tracked && (editor == nullptr || !editor->isVisible()))
        return;
    const bool moveDown = m_enterMovesDown && editor == m_enterEditor && !m_entryRefused &&
                          hint != QAbstractItemDelegate::RevertModelCache;
    if (editor == m_enterEditor)
        m_enterEditor = nullptr;
    QTableView::closeEditor(editor, hint);
    if (moveDown)
        moveCurrentDown();
}

void GridSheetView::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_enterMovesDown && state() != EditingState && currentIndex().isValid() &&
        (m_model->flags(currentIndex()) & Qt::ItemIsEditable)) {
        moveCurrentDown();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex GridSheetView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex plain = QTableView::moveCursor(action, modifiers);
    const int rows = m_model->rowCount();
    const int cols = m_model->columnCount();
    const QModelIndex from = currentIndex();
    if ((action != MoveNext && action != MovePrevious) || !m_tabSkipsLockedCells || !sheet().isProtected() ||
        !from.isValid() || rows == 0 || cols == 0)
        return plain;
    // Cells in reading order, wrapping round at either end.
    const int cells = rows * cols;
    const int step = action == MoveNext ? 1 : cells - 1;
    int at = from.row() * cols + from.column();
    for (int i = 1; i < cells; ++i) {
        at = (at + step) % cells;
        const QModelIndex cell = m_model->index(at / cols, at % cols);
        if (!isRowHidden(cell.row()) && !isColumnHidden(cell.column()) &&
            (m_model->flags(cell) & Qt::ItemIsEditable))
            return cell;
    }
    return plain;
}

void GridSheetView::moveCurrentDown()
{
    const QModelIndex current = currentIndex();
    const QModelIndex below = m_model->index(current.row() + 1, current.column());
    if (current.isValid() && below.isValid())
        setCurrentIndex(below);
}
