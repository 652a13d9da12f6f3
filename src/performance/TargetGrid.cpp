/*
 * Shows the shared target list as a table in which a whole row is edited before it is written. The
 * model keeps a copy of the rows and, for one row at a time, the texts typed into its cells; the
 * delegate checks an entry before its editor may close, and setData() buffers it. The view decides
 * when a row is finished (Enter, a cursor move, a click, loss of focus) and then calls
 * postAndPlace(), which has the model commit the row to targetList() and read the rows again, sets
 * the cursor and reports. Since a commit may reorder the list or delete a row, row numbers taken
 * before a post must be corrected after it.
 */
#include "performance/TargetGrid.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "ui/MessageHelper.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {

// These columns open a line edit; flags() and setData() both rely on this test, so a column added
// here needs a slot in post() and a case in cellText() as well.
bool typedColumn(int column)
{
    return column == TargetGridModel::Lambda || column == TargetGridModel::Angle ||
           column == TargetGridModel::Target || column == TargetGridModel::Tolerance ||
           column == TargetGridModel::Weight;
}

// These columns are changed by a mouse click through clickCell(). They also get the button
// background, bold text and centring in data(), and moveCursor() jumps over them.
bool clickColumn(int column)
{
    return column == TargetGridModel::Type || column == TargetGridModel::Polar;
}

QFont cellFont(bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    f.setBold(bold);
    return f;
}

// The list's tables exist only while the table database is registered (the program registers it at
// start-up; tests of the list alone run without it).
bool haveOptData()
{
    // The path is not used. The call is made for its FileIoError, which is turned into "no table"
    // so that reload() falls back on the list in memory without reporting an error.
    try {
        tableDatabasePath(kMaterialTablesAlias);
    } catch (const FileIoError&) {
        return false;
    }
    return tableExists(kMaterialTablesAlias, kOptDataTable);
}

} // namespace

// The first reload() runs here because the view's constructor already asks for the row count to
// decide whether the grid is enabled.
TargetGridModel::TargetGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    reload();
}

int TargetGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TargetGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// The row is used as an index without a check; data() and setData() test it against rowCount()
// before they call this.
QString TargetGridModel::cellText(int row, int column, bool forEdit) const
{
    // A typed text wins over the stored value and is shown just as it was entered. An emptied cell
    // holds an empty text, which is not the same as no text, so it stays blank until the row is
    // posted or cancelled.
    if (row == m_editRow && m_typed[static_cast<std::size_t>(column)])
        return *m_typed[static_cast<std::size_t>(column)];
    const TargetEntry& e = m_rows[static_cast<std::size_t>(row)];
    // The display has a fixed number of decimals, while the editor gets the "General" form, so
    // that opening a cell does not cut a value down to the decimals shown.
    auto number = [forEdit](double value, int decimals) {
        return QString::fromStdString(forEdit ? formatNumber(value, "General")
                                              : formatFixed(value, decimals));
    };
    switch (column) {
    case Lambda:
        return number(e.lambda, 2);
    case Angle:
        return number(e.angle, 2);
    case Type:
        return QString::fromStdString(e.typeText);
    case Polar:
        return QString::fromStdString(e.polarText);
    case Target:
        return number(e.target, 3);
    case Tolerance:
        return number(e.tolerance, 3);
    case Weight:
        return number(e.weight, 3);
    default:
        return {};
    }
}

QVariant TargetGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), column, false);
    case Qt::EditRole:
        return cellText(index.row(), column, true);
    case Qt::TextAlignmentRole:
        return static_cast<int>(Qt::AlignVCenter | (clickColumn(column) ? Qt::AlignHCenter : Qt::AlignRight));
    case Qt::FontRole:
        return cellFont(column == Lambda || clickColumn(column));
    case Qt::BackgroundRole:
        if (clickColumn(column))
            return QApplication::palette().color(QPalette::Button);
        return {};
    default:
        return {};
    }
}

// The vertical header marks the row state: "I" for the row with typed texts, the arrow for the
// cursor's row. The edit mark is tested first and so wins when both are the same row.
QVariant TargetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role != Qt::DisplayRole)
            return {};
        if (section == m_editRow)
            return QStringLiteral("I");
        return section == m_indicatorRow ? QStringLiteral("\u25B8") : QString();
    }
    if (role == Qt::FontRole)
        return cellFont(false);
    if (role != Qt::DisplayRole)
        return {};
    static const char* const titles[] = {" Lambda [nm]", "   AOI",    "  Type",  "  Polar.",
                                         "  Target",     "   Toler.", "  Weight"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

Qt::ItemFlags TargetGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (typedColumn(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

// An empty result means the text is accepted. The delegate, postEdit() and setData() share this
// check, so an entry that passes in the editor is not refused for its content when it reaches the
// model.
QString TargetGridModel::entryRefusal(int column, const QString& text)
{
    const QString trimmed = text.trimmed();
    // An emptied cell is accepted because post() leaves its value as it was.
    if (trimmed.isEmpty())
        return {};
    double value = 0.0;
    if (!parseNumber(trimmed.toStdString(), value))
        return kInvalidNumericEntry;
    return QString::fromStdString(targetFieldRangeMessage(column, value));
}

// Only buffers the text and puts the row in edit; nothing reaches targetList() before post().
bool TargetGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !typedColumn(index.column()) || index.row() >= rowCount())
        return false;
    // One row is in edit at a time; the view posts it before the cursor leaves it.
    if (m_editRow >= 0 && m_editRow != index.row())
        return false;
    const QString text = value.toString().trimmed();
    if (!entryRefusal(index.column(), text).isEmpty())
        return false;
    // An unchanged text does not start an edit, so opening and closing a cell leads to no commit.
    // In a row already in edit, the comparison is with the text typed before, not with the stored
    // value.
    if (text == cellText(index.row(), index.column(), true))
        return true;
    m_editRow = index.row();
    m_typed[static_cast<std::size_t>(index.column())] = text;
    emit dataChanged(index, index);
    // Repaints the row's header, which now shows the edit mark.
    emit headerDataChanged(Qt::Vertical, index.row(), index.row());
    return true;
}

// Runs work that may throw and keeps the message for the view, which fetches it with takeError()
// once the cursor is placed. A second failure before that replaces the first message; exceptions
// of other types pass through.
template <typename Work> void TargetGridModel::guarded(Work&& work)
{
    try {
        work();
    } catch (const StratavueError& e) {
        m_error = QString::fromStdString(e.what());
    }
}

// Reading the message also clears it, so each one is shown once.
QString TargetGridModel::takeError()
{
    return std::exchange(m_error, QString());
}

// Leaves the edit buffer alone. As m_editRow is a position in the old rows, post() and the view's
// reload() clear the buffer before they come here.
void TargetGridModel::reload()
{
    // The list is the fallback while OptData cannot be read; the failure is reported.
    std::vector<TargetEntry> rows = targetList().entries();
    // If readTable() throws, the assignment does not take place and rows still holds the entries
    // of the list.
    guarded([&] {
        if (haveOptData())
            rows = TargetList::readTable(kOptDataTable);
    });
    // With the same number of rows a change signal is enough, and the view keeps its current cell
    // and scroll position. A reset would lose the current index.
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        // An empty model has no cell to name in the signal, hence the test.
        if (!m_rows.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
        emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
        return;
    }
    // The reset makes the view's current index invalid, which is why the view calls place() after
    // operations that may change the row count.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Turns the buffered texts into a row edit, commits it and reads the rows again. Returns nothing
// when no row is in edit, so callers may call it at any time; a commit that fails still returns an
// outcome, with the message left for takeError().
std::optional<TargetGridOutcome> TargetGridModel::post()
{
    if (m_editRow < 0)
        return std::nullopt;
    // A field stays unset when its cell was not touched, was emptied or does not parse; only the
    // set ones carry a new value.
    auto typed = [this](int column) -> std::optional<double> {
        const std::optional<QString>& text = m_typed[static_cast<std::size_t>(column)];
        double value = 0.0;
        if (!text || text->isEmpty() || !parseNumber(text->toStdString(), value))
            return std::nullopt; // an emptied cell keeps its value
        return value;
    };
    TargetRowEdit edit;
    edit.lambda = typed(Lambda);
    edit.angle = typed(Angle);
    edit.target = typed(Target);
    edit.tolerance = typed(Tolerance);
    edit.weight = typed(Weight);
    // The buffer is cleared before the commit, so that the repaint caused by reload() shows stored
    // values instead of typed texts. A failed commit therefore drops the typed texts too.
    const int row = m_editRow;
    m_editRow = -1;
    m_typed = {};
    TargetGridOutcome outcome;
    // Set beforehand so that the outcome names the edited row even if commitRow() throws and
    // assigns nothing.
    outcome.row = row;
    guarded([&] { outcome = targetList().commitRow(row, edit); });
    reload();
    return outcome;
}

// Drops the texts of the whole row, not just of one cell, so all its columns are repainted. The
// stored rows were not touched by the edit and need no new read.
void TargetGridModel::cancel()
{
    if (m_editRow < 0)
        return;
    const int row = m_editRow;
    m_editRow = -1;
    m_typed = {};
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

// Acts on the list at once, without the edit buffer. The row must be a position in the present
// list, so clickCell() posts a pending edit first.
TargetGridOutcome TargetGridModel::toggleType(int row)
{
    TargetGridOutcome outcome;
    outcome.row = row;
    guarded([&] { outcome = targetList().clickType(row); });
    reload();
    return outcome;
}

TargetGridOutcome TargetGridModel::togglePolar(int row)
{
    TargetGridOutcome outcome;
    outcome.row = row;
    guarded([&] { outcome = targetList().clickPolar(row); });
    reload();
    return outcome;
}

// Success is judged by the list's count, which covers both a deletion that throws and one that
// leaves the list as it is. The rows are read again only after a real deletion.
bool TargetGridModel::deleteRow(int row)
{
    const int before = targetList().count();
    guarded([&] { targetList().deleteRow(row); });
    const bool deleted = targetList().count() < before;
    if (deleted)
        reload();
    return deleted;
}

// A row of -1 removes the mark. The old row is tested against the present count because rows may
// have gone since it was marked.
void TargetGridModel::setIndicatorRow(int row)
{
    const int old = m_indicatorRow;
    m_indicatorRow = row;
    if (old >= 0 && old < rowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

// The cell editor.

TargetCellDelegate::TargetCellDelegate(QObject* parent)
    : CheckedCellDelegate(parent, [](const QModelIndex& cell, const QString& text) {
          return TargetGridModel::entryRefusal(cell.column(), text);
      })
{
}

// Reached for the typed columns only, as flags() does not make the click columns editable. The
// parent passed in is the grid's viewport, which eventFilter() relies on to find the view.
QWidget* TargetCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setFont(cellFont(false));
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    noteCell(editor, index);
    return editor;
}

// Handles the keys that end an edit and returns true to swallow them; all others go to the base
// class, so Left and Right move within the text.
bool TargetCellDelegate::eventFilter(QObject* watched, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(watched);
    if (editor == nullptr || event->type() != QEvent::KeyPress)
        return CheckedCellDelegate::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    // Escape skips the check, so a refused text can always be left. The hint makes the view cancel
    // the entire row.
    if (k == Qt::Key_Escape) {
        emit closeEditor(editor, RevertModelCache);
        return true;
    }
    const bool ends = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab ||
                      k == Qt::Key_Up || k == Qt::Key_Down;
    if (!ends)
        return CheckedCellDelegate::eventFilter(watched, event);
    // Keys that end an edit check the entry first and keep a refused one in edit.
    if (refuseEntry(editor))
        return true;
    // The editor's parent is the viewport and the viewport's parent is the grid, hence two steps
    // up.
    auto* view = editor->parentWidget()
                     ? qobject_cast<TargetGridView*>(editor->parentWidget()->parentWidget())
                     : nullptr;
    // The commit must come before closeEditor(): it brings the text into the model's buffer, and
    // closing with the Enter or Tab hint posts that buffer at once.
    emit commitData(editor);
    if (k == Qt::Key_Tab || (k == Qt::Key_Backtab)) {
        emit closeEditor(editor, k == Qt::Key_Tab ? EditNextItem : EditPreviousItem);
    } else if (k == Qt::Key_Up || k == Qt::Key_Down) {
        // The editor closes; the view then moves and posts as for the key in browse state.
        emit closeEditor(editor, NoHint);
        if (view != nullptr) {
            // A fresh event is sent because the original belongs to the editor and is still being
            // handled. The grid is no longer editing by now, so its keyPressEvent() takes the key
            // as a cursor move.
            QKeyEvent copy(QEvent::KeyPress, k, key->modifiers());
            QCoreApplication::sendEvent(view, &copy);
        }
    } else {
        emit closeEditor(editor, SubmitModelCache);
    }
    return true;
}

// The view.

TargetGridView::TargetGridView(QWidget* parent) : QTableView(parent), m_model(new TargetGridModel(this))
{
    setModel(m_model);
    setItemDelegate(new TargetCellDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setFont(cellFont(false));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: rgb(166, 202, 240); color: black; "
                       "font-family: Arial; font-size: 12px; border: 0px; "
                       "border-right: 1px solid gray; border-bottom: 1px solid gray; padding: 1px; } "
                       "QHeaderView::section:disabled { color: rgb(64, 64, 64); }"));
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(cellFont(false)).height() + 6);
    // Leaves room for the row marks drawn by headerData().
    verticalHeader()->setMinimumWidth(12);
    // The columns' widths, widened where the font in use needs more room for the title or a value.
    static const int widths[] = {72, 42, 42, 40, 50, 50, 50};
    static const char* const widest[] = {"99999.00", "89.99",   "T [%]",  "Ave",
                                         "100.000",  "100.000", "999.999"};
    const QFontMetrics headerMetrics(cellFont(false));
    for (int c = 0; c < TargetGridModel::ColumnCount; ++c) {
        // Measures with the same bold or plain font that data() uses for the column; the widest of
        // the preset width, the title and the sample value wins, the last two with 10 pixels
        // added.
        const QFontMetrics cellMetrics(cellFont(c == TargetGridModel::Lambda || clickColumn(c)));
        const int title =
            headerMetrics.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()) + 10;
        const int value = cellMetrics.horizontalAdvance(QString::fromLatin1(widest[c])) + 10;
        setColumnWidth(c, std::max({widths[c], title, value}));
    }
    // An empty list leaves the grid disabled; reload() enables it once there are rows.
    setEnabled(m_model->rowCount() > 0);
}

// Drops a pending edit before reading, since its row number would refer to the old rows. A caller
// that wants to keep the typed texts has to call postEdit() first.
void TargetGridView::reload()
{
    m_model->cancel();
    m_model->reload();
    setEnabled(m_model->rowCount() > 0);
    showTableError();
}

void TargetGridView::goToFirstRow()
{
    place(0, currentIndex().isValid() ? currentIndex().column() : 0);
}

// Lets a caller finish the edit from outside. An open editor is closed in any case, but its text
// is committed only if it passes the check; a refused one is dropped and the rest of the row is
// still posted.
void TargetGridView::postEdit()
{
    if (state() == EditingState) {
        if (QWidget* editor = indexWidget(currentIndex())) {
            if (auto* line = qobject_cast<QLineEdit*>(editor);
                line && TargetGridModel::entryRefusal(currentIndex().column(), line->text()).isEmpty())
                commitData(editor);
            closeCellEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    const QModelIndex current = currentIndex();
    postAndPlace(current.isValid() ? current.row() : 0, current.isValid() ? current.column() : 0);
}

// The central step of the view: posts the row in edit, if there is one, then sets the cursor to
// the given cell and reports. The row is meant as counted before the post. Returns false, with the
// cursor left alone, when there was nothing to post.
bool TargetGridView::postAndPlace(int row, int column)
{
    // Must be read first, because post() resets it; clickCell() later compares it with the clicked
    // row.
    const int edited = m_model->editRow();
    const std::optional<TargetGridOutcome> outcome = m_model->post();
    if (!outcome)
        return false;
    m_lastPost = outcome;
    m_lastPostRow = edited;
    // Rows from the deleted one on move up by one: with row 3 deleted, a cursor meant for row 5
    // goes to row 4. Row 0 can become -1 here, which place() brings back to 0.
    if (outcome->deletedRow >= 0 && row >= outcome->deletedRow)
        --row;
    place(row, column);
    report(*outcome);
    return true;
}

// Sets the cursor without starting a post; out-of-range positions are clamped, and an empty grid
// is left as it is.
void TargetGridView::place(int row, int column)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    row = std::clamp(row, 0, rows - 1);
    column = std::clamp(column, 0, TargetGridModel::ColumnCount - 1);
    // The former flag is restored rather than set to false, so a nested call does not end the
    // protection of the outer one.
    const bool placing = m_placing;
    m_placing = true;
    setCurrentIndex(m_model->index(row, column));
    m_placing = placing;
    // Set explicitly because setCurrentIndex() on the cell that is already current does not lead
    // to currentChanged().
    m_model->setIndicatorRow(row);
}

void TargetGridView::showTableError()
{
    if (const QString error = m_model->takeError(); !error.isEmpty())
        showError(error, this);
}

// Called after the cursor is placed, so receivers of listChanged() find the grid in its new state.
// They are told before the information box opens and do not wait for it to be closed.
void TargetGridView::report(const TargetGridOutcome& outcome)
{
    showTableError();
    emit listChanged();
    if (!outcome.information.empty())
        showInformation(QString::fromStdString(outcome.information), this);
}

void TargetGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The base commits and closes an open editor (closeEditor posts when the row changed).
    QTableView::currentChanged(current, previous);
    m_model->setIndicatorRow(current.row());
    // The comparison is between cells, not rows, so a move along the same row posts too. Moves
    // made by place() are left out, as they follow a post and would otherwise start another.
    if (!m_placing && m_model->state() == TargetGridModel::State::Edit && current.isValid() &&
        previous.isValid() && current != previous)
        postAndPlace(current.row(), current.column());
}

void TargetGridView::closeCellEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Closing gives the focus back to the grid while the editor is still shown; the row is posted
    // by the caller once the editor is gone, so that no message box shows over a closed editor.
    const QScopedValueRollback closing(m_closingEditor, true);
    QTableView::closeEditor(editor, hint);
}

// Turns the hint into what happens to the row. The cases named here pass NoHint to the base class,
// so it neither opens the next editor nor submits or reverts the model itself.
void TargetGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    switch (hint) {
    case QAbstractItemDelegate::SubmitModelCache:
        // Enter, or the cursor moved to another row while the editor was open.
        closeCellEditor(editor, QAbstractItemDelegate::NoHint);
        postAndPlace(currentIndex().row(), currentIndex().column());
        return;
    case QAbstractItemDelegate::RevertModelCache:
        closeCellEditor(editor, QAbstractItemDelegate::NoHint);
        m_model->cancel();
        return;
    case QAbstractItemDelegate::EditNextItem:
    case QAbstractItemDelegate::EditPreviousItem: {
        // Tab moves to the next cell without opening its editor; it never adds a row.
        closeCellEditor(editor, QAbstractItemDelegate::NoHint);
        // moveCursor() is used so that Tab follows the same path as in browse state, for instance
        // from the angle straight to the target.
        const QModelIndex next =
            moveCursor(hint == QAbstractItemDelegate::EditNextItem ? MoveNext : MovePrevious, Qt::NoModifier);
        if (next.isValid())
            setCurrentIndex(next);
        // Usually the move has already posted through currentChanged() and this does nothing. It
        // is needed when the cursor stays put, as with Tab on the last cell.
        postAndPlace(currentIndex().row(), currentIndex().column());
        return;
    }
    default:
        // Up and Down in the editor also arrive here; the grid then has the focus, so the row is
        // not posted yet but by the key sent on by the delegate.
        closeCellEditor(editor, hint);
        // The editor lost the focus to a widget outside the grid, or the window lost it: the row is
        // posted. While a mouse button is down the focus is on its way to the grid's click, which
        // posts (and toggles the Target Function clicked).
        if (QWidget* focus = QApplication::focusWidget();
            (focus == nullptr && QApplication::mouseButtons() == Qt::NoButton) ||
            (focus != nullptr && focus != this && !isAncestorOf(focus)))
            postAndPlace(currentIndex().row(), currentIndex().column());
    }
}

QModelIndex TargetGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const int lastRow = m_model->rowCount() - 1;
    const int lastColumn = TargetGridModel::ColumnCount - 1;
    // The base class would wrap round from the last cell to the first and back; here Tab and
    // Backtab stay at the ends.
    if (current.isValid() &&
        ((action == MoveNext && current.row() == lastRow && current.column() == lastColumn) ||
         (action == MovePrevious && current.row() == 0 && current.column() == 0)))
        return current;
    QModelIndex next = QTableView::moveCursor(action, modifiers);
    // Left and Right (and Tab) jump over the type and polarization columns, which take clicks only.
    if (next.isValid() && clickColumn(next.column()) && current.isValid()) {
        const bool forward = action == MoveRight || action == MoveNext;
        const bool backward = action == MoveLeft || action == MovePrevious;
        // Right from the angle would land on the type and goes to the target instead; Left from
        // the target would land on the polarization and goes to the angle. Up and Down may still
        // stop in a click column.
        if (forward)
            next = m_model->index(next.row(), TargetGridModel::Target);
        else if (backward)
            next = m_model->index(next.row(), TargetGridModel::Angle);
    }
    return next;
}

void TargetGridView::keyPressEvent(QKeyEvent* event)
{
    if (state() == EditingState) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const QModelIndex current = currentIndex();
    switch (key) {
    case Qt::Key_Delete:
        // Ctrl+Delete deletes the current row; Delete alone changes nothing.
        if (event->modifiers() & Qt::ControlModifier)
            deleteCurrentRow();
        event->accept();
        return;
    case Qt::Key_Insert: {
        // No row is inserted: Insert acts as Home.
        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
        QTableView::keyPressEvent(&home);
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The cursor stays in its cell; without a row in edit nothing is posted.
        if (current.isValid())
            postAndPlace(current.row(), current.column());
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Moving posts the row left (currentChanged); on the first or last row it is posted here.
        // Down on the last row adds no row.
        QTableView::keyPressEvent(event);
        // Still in edit means the cursor did not move, as a move would have posted the row through
        // currentChanged().
        if (m_model->state() == TargetGridModel::State::Edit && currentIndex().isValid())
            postAndPlace(currentIndex().row(), currentIndex().column());
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}

void TargetGridView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    // The entry is copied before the base class handles the press, because that may move the
    // cursor, post the edited row and replace the rows; the hit row could then stand for another
    // entry.
    const std::optional<TargetEntry> clicked =
        hit.isValid() ? std::optional<TargetEntry>(m_model->rows()[static_cast<std::size_t>(hit.row())])
                      : std::nullopt;
    // Cleared so that clickCell() can tell a post caused by this press from an earlier one.
    m_lastPost.reset();
    QTableView::mousePressEvent(event);
    if (!clicked || event->button() != Qt::LeftButton || !clickColumn(hit.column()))
        return;
    clickCell(hit.row(), hit.column(), *clicked);
}

void TargetGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (hit.isValid() && clickColumn(hit.column()) && event->button() == Qt::LeftButton) {
        // The second click of a double click toggles again.
        m_lastPost.reset();
        clickCell(hit.row(), hit.column(), m_model->rows()[static_cast<std::size_t>(hit.row())]);
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// Toggles the type or polarization of the clicked entry. The row is its position before any post
// made by the click, and clicked is its content at that time.
void TargetGridView::clickCell(int row, int column, const TargetEntry& clicked)
{
    // Catches an edit the press did not post, such as when the clicked cell was already current.
    if (m_model->state() == TargetGridModel::State::Edit)
        postAndPlace(row, column);
    if (m_lastPost) {
        // The click posted an edit, which may have sorted the list or deleted a duplicate: the
        // toggle goes to the Target Function that was clicked, wherever it stands now.
        if (m_lastPostRow == row) {
            // The clicked row is the edited one, so its content has changed and a search for the
            // old copy could miss it; the outcome tells where it stands now.
            row = m_lastPost->row;
        } else {
            const std::vector<TargetEntry>& rows = m_model->rows();
            // Another row was edited, so the clicked entry is unchanged and can be found by value.
            // If the edited row moved from 2 to the end, an entry clicked at 5 is found at 4.
            const auto it = std::find(rows.begin(), rows.end(), clicked);
            if (it == rows.end())
                return; // it was the duplicate the edit deleted
            row = static_cast<int>(it - rows.begin());
        }
    }
    if (row < 0 || row >= m_model->rowCount())
        return;
    const TargetGridOutcome outcome =
        column == TargetGridModel::Type ? m_model->toggleType(row) : m_model->togglePolar(row);
    // The toggle itself can delete a row, so the cursor's row is corrected as in postAndPlace().
    if (outcome.deletedRow >= 0 && row >= outcome.deletedRow)
        --row;
    place(row, column);
    report(outcome);
}

// Keeps at least one row in the list. The pending edit is posted first, so that the question and
// the deletion concern the committed list.
void TargetGridView::deleteCurrentRow()
{
    if (m_model->rowCount() <= 1 || !currentIndex().isValid())
        return;
    postAndPlace(currentIndex().row(), currentIndex().column());
    // Read again because the post may have deleted a row and moved the cursor; the count is tested
    // a second time for the same reason.
    const int row = currentIndex().row();
    const int column = currentIndex().column();
    if (m_model->rowCount() <= 1 ||
        askQuestion(QStringLiteral("Delete record?"), MessageButtons::OkCancel, this) != MessageAnswer::Ok)
        return;
    const bool deleted = m_model->deleteRow(row);
    showTableError();
    if (!deleted)
        return;
    // The cursor stays at the same position, now on the following entry. After deleting row 4 of
    // rows 0 to 4, place() clamps it to 3.
    place(row, column);
    emit listChanged();
}

// Posts a row left in edit when the focus returns by other means than the mouse. While
// closeCellEditor() runs, the focus comes back only because the editor closes, and its caller does
// the posting.
void TargetGridView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // A click that brings the focus posts through the press that follows (and toggles the Target
    // Function clicked).
    if (!m_closingEditor && event->reason() != Qt::MouseFocusReason && state() != EditingState &&
        m_model->state() == TargetGridModel::State::Edit && currentIndex().isValid())
        postAndPlace(currentIndex().row(), currentIndex().column());
}

void TargetGridView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    if (state() == EditingState)
        return; // the focus went to the cell editor
    // The focus is still inside the grid, on one of its child widgets, so the row is not finished
    // yet.
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && isAncestorOf(focus))
        return;
    if (m_model->state() == TargetGridModel::State::Edit && currentIndex().isValid())
        postAndPlace(currentIndex().row(), currentIndex().column());
}
