/*
 * Lets an operator assign functions to outputs, inputs and relays in three grids, each locked
 * until an administrator signs in. buildTable makes one panel per table and files its widgets in
 * arrays indexed by IoTable, so the same handlers serve the three tables. A click runs gridClick,
 * which opens a pick list in the table model and in the view; the delegate answers with picked or
 * dismissed, and the model then commits or parks the list. Changes go to IoAssignmentTables first,
 * and showGrid re-reads the grid from there. The enabled state of a panel is its lock.
 */
#include "monitor/config/IOAssignmentPage.h"

#include "monitor/config/IoPickListDelegate.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The banding colours of the monitor's grids (0xRRGGBB).
constexpr unsigned kOddRowColor = 0xFFFFFF;
constexpr unsigned kEvenRowColor = 0xA3D0C4;
constexpr unsigned kAccentColor = 0xDCDCFF;
// Background of an unlocked panel; a locked one takes the page's own button colour in setLocked.
const QColor kUnlockedColor(0xC0, 0xC0, 0xC0);

// The column of the parked pick list, outside the grid's two columns.
constexpr int kParkedCol = 4;

// Rows of the output grid in view; the scroll bar moves its top row over the rest.
constexpr int kOutputRowsShown = 18;

// Object names and display texts that differ from table to table, so that one buildTable can serve
// the three panels.
struct TableTexts
{
    const char* panel;
    const char* title;
    const char* grid;
    const char* tableName; // in the lock captions
    // Second line of the password dialog; it completes the sentence lockClick puts in the first.
    const char* promptLine;
};

// The enum value is the array index, so the entries must stay in the order of the IoTable
// enumerators.
const TableTexts& textsOf(IoTable table)
{
    static const std::array<TableTexts, 3> texts = {{
        {"Panel217", "Output 1 - 32", "F1B10", "Output",
         "enable access to the VCX-20 Output Configuration Table"},
        {"Panel221", "Input 1 - 16", "F1B11", "Input",
         "enable access to the VCX-20 Input Configuration Table"},
        {"Panel222", "Relay 1 - 15", "F1B12", "Relay",
         "enable access to the VCX-20 Relay Configuration Table"},
    }};
    return texts[static_cast<std::size_t>(table)];
}

// lockClick compares the button's text with this caption to recognise a locked table, so a change
// of wording has to be made here and not at the button.
QString unlockCaption(IoTable table)
{
    return QStringLiteral("Unlock %1 Table").arg(QLatin1String(textsOf(table).tableName));
}

QString lockCaption(IoTable table)
{
    return QStringLiteral("Lock %1 Table").arg(QLatin1String(textsOf(table).tableName));
}

// Alters only the window colour in a copy of the panel's palette and leaves its other colours as
// they were.
void paintPanel(QWidget* panel, const QColor& color)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, color);
    panel->setPalette(palette);
}

QFrame* framedPanel(QWidget* parent, const char* name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::StyledPanel);
    // Without this the frame would not paint the window colour that paintPanel gives it, and the
    // lock state would not show.
    panel->setAutoFillBackground(true);
    return panel;
}

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // Inside a dialog a push button is otherwise auto-default, and Enter could press it.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Builds the tables first, because the named members are only aliases of the array entries
// buildTable fills, and locks them last. The page keeps a reference to the tables, so they must
// outlive it.
IOAssignmentPage::IOAssignmentPage(IoAssignmentTables& tables, QWidget* parent)
    : QWidget(parent), m_tables(tables)
{
    setObjectName(QStringLiteral("IOAssignmentPage"));
    for (IoTable table : kIoTables)
        m_tables.band(table, kOddRowColor, kEvenRowColor, kAccentColor);

    auto* layout = new QGridLayout(this);
    Panel217 = buildTable(IoTable::Outputs);
    Panel221 = buildTable(IoTable::Inputs);
    Panel222 = buildTable(IoTable::Relays);
    F1B10 = m_grids[0];
    F1B11 = m_grids[1];
    F1B12 = m_grids[2];
    JvXPButton4 = m_fill[0];
    JvXPButton5 = m_clear[0];
    JvXPButton10 = m_fill[1];
    JvXPButton11 = m_clear[1];
    JvXPButton12 = m_fill[2];
    JvXPButton13 = m_clear[2];

    // The lock buttons and the scroll bar lie outside the table panels: usable while locked.
    JvScrollBar1 = new QScrollBar(Qt::Vertical, this);
    JvScrollBar1->setObjectName(QStringLiteral("JvScrollBar1"));
    // Positions are 1-based top rows: with 32 outputs and 18 in view the last one is 32 - 18 + 1 =
    // 15, which shows rows 15 to 32.
    JvScrollBar1->setRange(1, IoAssignmentTables::rowCount(IoTable::Outputs) - kOutputRowsShown + 1);
    JvScrollBar1->setPageStep(4);
    JvScrollBar1->setValue(1);
    connect(JvScrollBar1, &QScrollBar::valueChanged, this, &IOAssignmentPage::JvScrollBar1Change);
    // Keeps the bar in step when the grid scrolls by itself, for example by the wheel. The two
    // bars do not call each other endlessly, since a scroll bar signals only a changed value:
    // position 5 sets the grid to 4, which asks for 5 again and stops.
    connect(F1B10->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int top) { JvScrollBar1->setValue(top + 1); });

    const char* const lockPanels[] = {"Panel225", "Panel236", "Panel237"};
    std::array<QFrame*, 3> lockFrames{};
    for (IoTable table : kIoTables) {
        QFrame* frame = framedPanel(this, lockPanels[index(table)]);
        auto* frameLayout = new QHBoxLayout(frame);
        frameLayout->setContentsMargins(4, 4, 4, 4);
        QPushButton* lock = button(unlockCaption(table), frame);
        lock->setObjectName(QStringLiteral("LockButton%1").arg(index(table) + 1));
        connect(lock, &QPushButton::clicked, this, [this, table] { lockClick(table); });
        frameLayout->addWidget(lock);
        m_lock[index(table)] = lock;
        lockFrames[index(table)] = frame;
    }
    Panel225 = lockFrames[0];
    // A frame accepts no focus by click or Tab by default; this one does, as it stands in for the
    // page's focus.
    Panel225->setFocusPolicy(Qt::StrongFocus);
    JvXPButton7 = m_lock[0];
    JvXPButton8 = m_lock[1];
    JvXPButton9 = m_lock[2];
    // Showing the page puts the focus outside the grids, so none keeps an open pick list.
    setFocusProxy(Panel225);

    // Under the tables, in one row, so that the page fits a 1280-pixel screen beside them.
    QFrame* goTo = framedPanel(this, "Panel226");
    auto* goToLayout = new QHBoxLayout(goTo);
    auto* goToTitle = new QLabel(QStringLiteral("Go to Page"), goTo);
    QFont bold = goToTitle->font();
    bold.setBold(true);
    goToTitle->setFont(bold);
    goToLayout->addWidget(goToTitle);
    JvXPButton2 = button(QStringLiteral("Sources"), goTo);
    JvXPButton2->setObjectName(QStringLiteral("JvXPButton2"));
    // The doubled ampersand draws a single one; alone it would mark a keyboard shortcut.
    JvXPButton3 = button(QStringLiteral("Sensors && Timers"), goTo);
    JvXPButton3->setObjectName(QStringLiteral("JvXPButton3"));
    goToLayout->addWidget(JvXPButton2);
    goToLayout->addWidget(JvXPButton3);
    connect(JvXPButton2, &QPushButton::clicked, this, &IOAssignmentPage::sourcesPageRequested);
    connect(JvXPButton3, &QPushButton::clicked, this, &IOAssignmentPage::sensorsPageRequested);

    layout->addWidget(Panel217, 0, 0, Qt::AlignTop);
    layout->addWidget(JvScrollBar1, 0, 1);
    layout->addWidget(Panel221, 0, 2, Qt::AlignTop);
    layout->addWidget(Panel222, 0, 3, Qt::AlignTop);
    layout->addWidget(Panel225, 1, 0, 1, 2);
    layout->addWidget(lockFrames[1], 1, 2);
    layout->addWidget(lockFrames[2], 1, 3);
    layout->addWidget(goTo, 2, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    // Column 4 and row 3 are empty and take the spare space, which keeps the panels packed at the
    // top left.
    layout->setColumnStretch(4, 1);
    layout->setRowStretch(3, 1);
    // Has to come after the panels, delegates and lock buttons exist, because setLocked uses each
    // of them.
    lockTables();
}

// Creates the panel, grid, pick list delegate and buttons of one table and stores them under its
// index. The grid is sized to fit its columns and rows exactly, as its own scroll bars are hidden.
QFrame* IOAssignmentPage::buildTable(IoTable table)
{
    const TableTexts& texts = textsOf(table);
    QFrame* panel = framedPanel(this, texts.panel);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    auto* title = new QLabel(QString::fromLatin1(texts.title), panel);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    panelLayout->addWidget(title);

    auto* grid = new GridSheetView(m_tables.sheet(table), panel);
    grid->setObjectName(QString::fromLatin1(texts.grid));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(IoAssignmentTables::kPointSize);
    grid->setFont(font);
    grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With no edit trigger an editor opens only through the explicit edit() call in gridClick,
    // after the lock and the row have been checked.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont boldFont = font;
    boldFont.setBold(true);
    // Both columns get the width of this sample text in bold, plus 32 pixels of allowance.
    const int textWidth = QFontMetrics(boldFont).horizontalAdvance(QStringLiteral("E-Gun 1 Gun-OFF-E")) + 32;
    // The view lays its columns out from the sheet's widths in characters.
    const int charWidth = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Rounds up to whole characters so the text is not cut: 150 pixels at 8 per character give
    // (150 + 7) / 8 = 19 characters, and the line below makes that 19 * 8 + 8 = 160 pixels.
    const int widthChars = (textWidth + charWidth - 1) / charWidth;
    const int columnWidth = widthChars * charWidth + 8;
    for (int col : {IoAssignmentTables::kAssignmentCol, IoAssignmentTables::kOptionsCol})
        m_tables.sheet(table).setColWidth(col, widthChars);
    grid->refresh();
    // Only the output grid is shorter than its table; the input and relay grids show each of their
    // rows and need no scroll bar.
    const int rowsShown = table == IoTable::Outputs ? kOutputRowsShown : IoAssignmentTables::rowCount(table);
    const int frame = 2 * grid->frameWidth();
    grid->setFixedSize(grid->verticalHeader()->sizeHint().width() + 2 * columnWidth + frame,
                       grid->horizontalHeader()->sizeHint().height() +
                           rowsShown * grid->verticalHeader()->defaultSectionSize() + frame);

    QStringList items;
    for (const std::string& item : ioPickList(table))
        items << QString::fromStdString(item);
    // The grid is the delegate's parent and deletes it; setItemDelegate takes no ownership.
    auto* delegate = new IoPickListDelegate(m_tables.sheet(table), items, grid);
    grid->setItemDelegate(delegate);
    connect(delegate, &IoPickListDelegate::picked, this,
            [this, table](int row, const QString& item) { picked(table, row, item); });
    connect(delegate, &IoPickListDelegate::dismissed, this,
            [this, table](int row) { dismissed(table, row); });
    // Model indexes count from 0, the tables' rows and columns from 1.
    connect(grid, &QAbstractItemView::clicked, this,
            [this, table](const QModelIndex& at) { gridClick(table, at.row() + 1, at.column() + 1); });
    panelLayout->addWidget(grid);

    auto* buttons = new QHBoxLayout;
    QPushButton* fill = button(QStringLiteral("Fill"), panel);
    fill->setObjectName(QStringLiteral("FillButton%1").arg(index(table) + 1));
    QPushButton* clear = button(QStringLiteral("Clear"), panel);
    clear->setObjectName(QStringLiteral("ClearButton%1").arg(index(table) + 1));
    connect(fill, &QPushButton::clicked, this, [this, table] { fillClick(table); });
    connect(clear, &QPushButton::clicked, this, [this, table] { clearClick(table); });
    buttons->addWidget(fill);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    panelLayout->addLayout(buttons);

    m_panels[index(table)] = panel;
    m_grids[index(table)] = grid;
    m_delegates[index(table)] = delegate;
    m_fill[index(table)] = fill;
    m_clear[index(table)] = clear;
    return panel;
}

void IOAssignmentPage::refreshGrids()
{
    for (IoTable table : kIoTables)
        showGrid(table);
}

// Brings a grid up to date with its table; the handlers below call it after each change they make
// to the model.
void IOAssignmentPage::showGrid(IoTable table)
{
    // The active cell lies outside the two columns, so no cell shows as selected.
    m_tables.sheet(table).setActiveCell(1, kParkedCol);
    GridSheetView* grid = m_grids[index(table)];
    grid->refresh();
    grid->clearSelection();
}

// Opens the pick list in two steps, first in the model with openList and then on screen with
// edit(). Clicks outside the Options column, in a locked table or on a row that canPick refuses do
// nothing.
void IOAssignmentPage::gridClick(IoTable table, int row, int col)
{
    if (col != IoAssignmentTables::kOptionsCol || !m_panels[index(table)]->isEnabled())
        return;
    if (!m_tables.canPick(table, row))
        return;
    // The old list must go before openList: its dismissal parks the list in the model, and coming
    // later it could park the new one when the same row is clicked again.
    m_delegates[index(table)]->closeOpenEditor();
    m_tables.openList(table, row);
    showGrid(table);
    GridSheetView* grid = m_grids[index(table)];
    const QModelIndex cell = grid->model()->index(row - 1, col - 1);
    grid->edit(cell);
    // Null when the view opened no editor. The cast below relies on the delegate creating nothing
    // but combo boxes.
    if (QWidget* list = m_delegates[index(table)]->openEditor()) {
        list->setFocus();
        static_cast<QComboBox*>(list)->showPopup();
    }
}

void IOAssignmentPage::picked(IoTable table, int row, const QString& item)
{
    // Ignores a choice from a list the model no longer has open, or has open over another row.
    if (!m_tables.isListOpen(table) || m_tables.listRow(table) != row)
        return;
    m_tables.chooseListItem(table, item.toStdString());
    m_tables.commitList(table);
    showGrid(table);
}

void IOAssignmentPage::dismissed(IoTable table, int row)
{
    // Only the list still open over that row is parked; a list opened anew elsewhere stays.
    if (!m_tables.isListOpen(table) || m_tables.listRow(table) != row ||
        m_delegates[index(table)]->openEditor() != nullptr)
        return;
    // After a plain loss of focus the delegate has already forgotten its editor when it reports,
    // so the check above lets the parking through.
    m_tables.parkList(table);
    showGrid(table);
}

// Closing an open editor already parks the list by way of dismissed; the second call covers a list
// with no editor on screen. parkList must therefore accept a table whose list is already parked,
// as it is when the constructor locks the tables.
void IOAssignmentPage::gridExit(IoTable table)
{
    m_delegates[index(table)]->closeOpenEditor();
    m_tables.parkList(table);
    showGrid(table);
}

void IOAssignmentPage::fillClick(IoTable table)
{
    // A disabled panel blocks mouse clicks on its buttons; this check also covers direct calls of
    // the public method.
    if (!m_panels[index(table)]->isEnabled())
        return;
    m_tables.fill(table);
    showGrid(table);
}

void IOAssignmentPage::clearClick(IoTable table)
{
    if (!m_panels[index(table)]->isEnabled())
        return;
    m_tables.clear(table);
    showGrid(table);
}

void IOAssignmentPage::JvScrollBar1Change(int position)
{
    // Turns the 1-based top row into the grid's 0-based scroll value: position 1 is value 0,
    // position 15 is value 14.
    F1B10->verticalScrollBar()->setValue(position - 1);
}

bool IOAssignmentPage::isLocked(IoTable table) const
{
    // Qt also reports a child of a disabled parent as disabled, so while the whole page is
    // disabled every table reads as locked.
    return !m_panels[index(table)]->isEnabled();
}

// Keeps panel state, colour and caption together; change the lock only through here, or lockClick
// would misread the caption.
void IOAssignmentPage::setLocked(IoTable table, bool locked)
{
    QFrame* panel = m_panels[index(table)];
    // The pick list is discarded before the panel is disabled, so no list stays open over a locked
    // table.
    if (locked)
        gridExit(table);
    paintPanel(panel, locked ? palette().color(QPalette::Button) : kUnlockedColor);
    panel->setEnabled(!locked);
    m_lock[index(table)]->setText(locked ? unlockCaption(table) : lockCaption(table));
}

void IOAssignmentPage::lockTables()
{
    for (IoTable table : kIoTables)
        setLocked(table, true);
}

void IOAssignmentPage::lockClick(IoTable table)
{
    // Locking needs no password, so a table not captioned as locked is locked at once.
    if (m_lock[index(table)]->text() != unlockCaption(table)) {
        setLocked(table, true);
        return;
    }
    TFrmDMpswd dialog(this);
    dialog.adminRequired = true;
    dialog.JvgLabel1->setText(QStringLiteral("Please type your Administrator name and password to"));
    dialog.JvgLabel2->setText(QString::fromLatin1(textsOf(table).promptLine));
    runModalCentred(dialog);
    // The outcome is read from the shared access flag, not from the dialog's result; without
    // access the table stays locked.
    if (hardwareAccess().DMAdminAccess)
        setLocked(table, false);
}
