// The Sources and Optical Monitor grids of the machine manager: their layout, in-cell lists,
// duplicate checks, row growth, line colours and row deletion.

#include "plant/TFrmMAC.h"

#include "common/MachineConfigFile.h"
#include "plant/MachineGridDelegate.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"

#include <QColorDialog>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// The grid's file holds at most 260 records, one more than the grid's rows.
constexpr int kMaxGridRows = static_cast<int>(kMachineConfigMaxRecords);
constexpr int kRowHeight = 22;
// The heading row is 56 pixels high because the headings run to three lines, such as Crystal /
// Tooling / Factor.
constexpr int kHeadingHeight = 56;

// The order matters: parkingText hands out the first entry of whichever list is in force, so
// Polish/Ground comes first here and Polish/Polish in the list below.
const QStringList kFinishes = {QStringLiteral("Polish/Ground"), QStringLiteral("Polish/Polish"),
                               QStringLiteral("Polish/Polish/AR")};
const QStringList kPolishedFinishes = {QStringLiteral("Polish/Polish"), QStringLiteral("Polish/Polish/AR")};
const QStringList kMeasurements = {QStringLiteral("Reflection"), QStringLiteral("Transmission")};
const QStringList kReflectionOnly = {QStringLiteral("Reflection")};

const std::string kSourceNameTooLong = "The Source name cannot have more than 10 characters.";
const std::string kChipNameTooLong = "The Optical Chip name cannot have more than 10 characters.";

// True only when each of the columns 1 to the given count holds something. For a source this
// includes the line colour, so a row without a colour does not count as filled.
bool rowFilled(const GridSheet& sheet, int row, int columns)
{
    for (int c = 1; c <= columns; ++c)
        if (sheet.isEmpty(row, c))
            return false;
    return true;
}

// Not the opposite of rowFilled: a half-filled row is neither. The line colour counts as content
// here, unlike in deleteRowsEnabled.
bool rowEmpty(const GridSheet& sheet, int row, int columns)
{
    for (int c = 1; c <= columns; ++c)
        if (!sheet.isEmpty(row, c))
            return false;
    return true;
}

void setUpView(GridSheetView* view)
{
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setFixedHeight(kHeadingHeight);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With this policy Qt emits customContextMenuRequested instead of showing a menu itself;
    // buildGrids connects that signal to the Delete Rows menus.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
}

} // namespace

// Builds both grids in a fixed order: the sheets first, since the views are constructed on them,
// then delegates, entry handlers and signals, and the first refresh last. Throughout the class
// grid number 2 means the sources and 3 the optical chips; the helpers test only for 2 and treat
// another number as the chips.
void TFrmMAC::buildGrids()
{
    // Each sheet starts with a single entry row; applyGrowth adds the next one when the last row
    // is filled.
    sourcesSheet = GridSheet(1, SourceColumn::Count);
    const char* sourceHeadings[] = {"Source", "Material", "Line\nColor", "Crystal\nTooling\nFactor",
                                    "Optical\nTooling\nFactor"};
    const int sourceWidths[] = {12, 14, 8, 10, 10};
    // Sheet columns count from 1 while the arrays count from 0, hence c - 1. The arrays must keep
    // the order of the SourceColumn numbers and have an entry for each of them.
    for (int c = 1; c <= SourceColumn::Count; ++c) {
        sourcesSheet.setColHeading(c, sourceHeadings[c - 1]);
        sourcesSheet.setColWidth(c, sourceWidths[c - 1]);
    }
    // The range reaches down to kMaxGridRows and not just to the present single row, so rows added
    // later already have the format. The validation rules below do the same.
    sourcesSheet.setNumberFormat({1, SourceColumn::CrystalFactor, kMaxGridRows, SourceColumn::OpticalFactor},
                                 "0.0000");
    sourcesSheet.addValidationRule(
        {{1, SourceColumn::CrystalFactor, kMaxGridRows, SourceColumn::CrystalFactor},
         0.1,
         10.0,
         "The Crystal Tooling Factor must be a number greater than or equal to 0.1 and "
         "smaller than or equal to 10."});
    sourcesSheet.addValidationRule(
        {{1, SourceColumn::OpticalFactor, kMaxGridRows, SourceColumn::OpticalFactor},
         0.1,
         10.0,
         "The Optical Tooling Factor must be a number greater than or equal to 0.1 and "
         "smaller than or equal to 10."});
    // Cells are locked unless unlocked; the line colour changes only through the colour dialog.
    for (int c = 1; c <= SourceColumn::Count; ++c)
        sourcesSheet.setColLocked(c, c == SourceColumn::LineColor);
    sourcesSheet.setProtected(true);

    chipsSheet = GridSheet(1, ChipColumn::Count);
    const char* chipHeadings[] = {"Optical\nChip", "Substrate", "Polish/Ground\nOR\nPolish/Polish",
                                  "Reflection\nOR\nTransmission"};
    const int chipWidths[] = {12, 14, 16, 14};
    for (int c = 1; c <= ChipColumn::Count; ++c) {
        chipsSheet.setColHeading(c, chipHeadings[c - 1]);
        chipsSheet.setColWidth(c, chipWidths[c - 1]);
    }
    // All chip columns are unlocked, the finish and measurement included; what may go into them is
    // decided by the entry handler instead.
    for (int c = 1; c <= ChipColumn::Count; ++c)
        chipsSheet.setColLocked(c, false);
    chipsSheet.setProtected(true);

    F1Book2 = new GridSheetView(sourcesSheet, Panel3);
    F1Book3 = new GridSheetView(chipsSheet, Panel4);
    for (auto [panel, view] : {std::pair{Panel3, F1Book2}, std::pair{Panel4, F1Book3}}) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        setUpView(view);
        view->installEventFilter(this);
        // A panel is 22 + 65 = 87 pixels high: the heading takes 56 and one row 22, which leaves 9
        // to spare.
        panel->setFixedHeight(kRowHeight + 65);
    }
    // The choices are asked for through a callback rather than passed as a list, because the chip
    // lists depend on what the row holds at that moment.
    m_sourcesDelegate = new MachineGridDelegate([this](int r, int c) { return cellChoices(2, r, c); },
                                                [this](int r, int c) { return parkingText(2, r, c); }, this);
    m_chipsDelegate = new MachineGridDelegate([this](int r, int c) { return cellChoices(3, r, c); },
                                              [this](int r, int c) { return parkingText(3, r, c); }, this);
    // A Qt view does not take ownership of its delegate, so the form keeps the pointer.
    F1Book2->setItemDelegate(m_sourcesDelegate);
    F1Book3->setItemDelegate(m_chipsDelegate);

    // Returning false refuses the entry. An empty material is let through so that a cell can be
    // cleared; other text must match an entry of m_materials exactly, including upper and lower
    // case. Whether the material is already used in another row is not checked here but in
    // sourceDuplicateUndone.
    F1Book2->model()->setEntryHandler([this](int, int col, const QString& text) {
        if (col == SourceColumn::Name && text.size() > 10) {
            showWarning(QString::fromStdString(kSourceNameTooLong), this);
            return false;
        }
        if (col == SourceColumn::Material && !text.isEmpty() && !m_materials.contains(text)) {
            return false;
        }
        return true;
    });
    F1Book3->model()->setEntryHandler([this](int row, int col, const QString& text) {
        if (col == ChipColumn::Name && text.size() > 10) {
            showWarning(QString::fromStdString(kChipNameTooLong), this);
            return false;
        }
        // A transmission chip is polished on both sides; a ground back is measured in reflection.
        if (col != ChipColumn::Name && !text.isEmpty() && !cellChoices(3, row, col).contains(text))
            return false;
        return true;
    });
    // An edit checks growth only. The duplicate check runs at the next click or key release, when
    // F1Book2Click or F1Book2KeyUp calls it.
    connect(F1Book2->model(), &GridSheetModel::cellEdited, this, [this] { applyGrowth(2); });
    connect(F1Book3->model(), &GridSheetModel::cellEdited, this, [this] { applyGrowth(3); });
    // Model indexes count from 0 and sheet cells from 1, so the upper left cell (0, 0) arrives as
    // (1, 1).
    connect(F1Book2, &QAbstractItemView::pressed, this,
            [this](const QModelIndex& index) { F1Book2Click(index.row() + 1, index.column() + 1); });
    connect(F1Book3, &QAbstractItemView::pressed, this,
            [this](const QModelIndex& index) { F1Book3Click(index.row() + 1, index.column() + 1); });
    connect(F1Book2, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { F1Book2DblClick(index.row() + 1, index.column() + 1); });

    PopupMenu1 = new QMenu(this);
    DeleteRows1 = PopupMenu1->addAction(QStringLiteral("Delete Rows"));
    PopupMenu2 = new QMenu(this);
    DeleteRows2 = PopupMenu2->addAction(QStringLiteral("Delete Rows"));
    connect(DeleteRows1, &QAction::triggered, this, [this] { DeleteRowsClick(2); });
    connect(DeleteRows2, &QAction::triggered, this, [this] { DeleteRowsClick(3); });
    // The action is enabled or greyed each time the menu opens, since the active cell may have
    // moved since the last time. The position comes in viewport coordinates, so it is the viewport
    // that maps it to the screen.
    connect(F1Book2, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        DeleteRows1->setEnabled(deleteRowsEnabled(2));
        PopupMenu1->popup(F1Book2->viewport()->mapToGlobal(at));
    });
    connect(F1Book3, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        DeleteRows2->setEnabled(deleteRowsEnabled(3));
        PopupMenu2->popup(F1Book3->viewport()->mapToGlobal(at));
    });
    F1Book2->refresh();
    F1Book3->refresh();
}

// Finish and measurement limit each other in a chip row. With Transmission in the row the finish
// list shrinks to the two polished ones; with Polish/Ground the measurement list shrinks to
// Reflection. While the other cell is empty the full list applies, so either may be filled first.
// Columns without a list give an empty one.
QStringList TFrmMAC::cellChoices(int grid, int row, int col) const
{
    if (grid == 2)
        return col == SourceColumn::Material ? m_materials : QStringList();
    switch (col) {
    case ChipColumn::Substrate:
        return m_substrates;
    case ChipColumn::Finish:
        return chipsSheet.text(row, ChipColumn::Measurement) == "Transmission" ? kPolishedFinishes
                                                                               : kFinishes;
    case ChipColumn::Measurement:
        return chipsSheet.text(row, ChipColumn::Finish) == "Polish/Ground" ? kReflectionOnly : kMeasurements;
    default:
        return {};
    }
}

// For a chip's finish this gives Polish/Polish when the row measures Transmission and
// Polish/Ground otherwise, so the text fits the row's other cell. The chip name has no list and
// gives an empty string.
QString TFrmMAC::parkingText(int grid, int row, int col) const
{
    if (grid == 2 || col == ChipColumn::Substrate)
        return QStringLiteral("AIR");
    const QStringList choices = cellChoices(grid, row, col);
    return choices.isEmpty() ? QString() : choices.first();
}

void TFrmMAC::endGridEditing()
{
    for (GridSheetView* view : {F1Book2, F1Book3}) {
        if (view == nullptr)
            continue;
        const QModelIndex current = view->currentIndex();
        // Besides widgets set by hand, indexWidget also returns the editor open on that index,
        // which is how an unfinished edit is found.
        QWidget* editor = current.isValid() ? view->indexWidget(current) : nullptr;
        if (editor == nullptr)
            continue;
        QAbstractItemDelegate* delegate = view->itemDelegate();
        // The commit must come before the close; closing first would drop the text typed so far.
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Compares the material of the last visited row with all other rows and, if it is found again,
// puts back the remembered one. It returns true when it did so, and the callers then stop, leaving
// m_lastSourceRow on the same row.
bool TFrmMAC::sourceDuplicateUndone()
{
    const int p = m_lastSourceRow;
    const std::string material = sourcesSheet.text(p, SourceColumn::Material);
    // Empty cells never count as duplicates; otherwise two unfinished rows would clash.
    if (material.empty())
        return false;
    bool duplicate = false;
    for (int i = 1; i <= sourcesSheet.maxRow(); ++i)
        if (i != p && sourcesSheet.text(i, SourceColumn::Material) == material)
            duplicate = true;
    if (!duplicate)
        return false;
    // The editor is closed before the old material goes back, because its commit would otherwise
    // write the duplicate over it again.
    endGridEditing();
    if (m_savedMaterial.empty())
        sourcesSheet.clearCell(p, SourceColumn::Material);
    else
        sourcesSheet.setText(p, SourceColumn::Material, m_savedMaterial);
    // A row the duplicate had completed gives back the entry row that completing it added.
    if (m_savedMaterial.empty() && p == sourcesSheet.maxRow() - 1 &&
        rowEmpty(sourcesSheet, sourcesSheet.maxRow(), SourceColumn::Count)) {
        // Example: a duplicate completes row 3 and applyGrowth adds row 4. Now p is 3, equal to 4
        // - 1, and row 4 is still empty, so the sheet goes back to 3 rows. If the cell had held a
        // material before, the row count stays as it is.
        sourcesSheet.setMaxRow(sourcesSheet.maxRow() - 1);
        sourcesSheet.setActiveCell(p, SourceColumn::Material);
    }
    F1Book2->refresh();
    showInformation(
        QStringLiteral("The same material cannot be used twice in the Machine configuration file. "
                       "Operation canceled."),
        this);
    return true;
}

// Works like sourceDuplicateUndone, but the key is the chip's name: the same substrate, finish and
// measurement may occur in several rows.
bool TFrmMAC::chipDuplicateUndone()
{
    const int p = m_lastChipRow;
    const std::string name = chipsSheet.text(p, ChipColumn::Name);
    if (name.empty())
        return false;
    bool duplicate = false;
    for (int i = 1; i <= chipsSheet.maxRow(); ++i)
        if (i != p && chipsSheet.text(i, ChipColumn::Name) == name)
            duplicate = true;
    if (!duplicate)
        return false;
    endGridEditing();
    if (m_savedChipName.empty())
        chipsSheet.clearCell(p, ChipColumn::Name);
    else
        chipsSheet.setText(p, ChipColumn::Name, m_savedChipName);
    if (m_savedChipName.empty() && p == chipsSheet.maxRow() - 1 &&
        rowEmpty(chipsSheet, chipsSheet.maxRow(), ChipColumn::Count)) {
        // Taken back only if the name cell was empty before and the row below is still untouched;
        // an entry row that already holds something is kept.
        chipsSheet.setMaxRow(chipsSheet.maxRow() - 1);
        chipsSheet.setActiveCell(p, ChipColumn::Name);
    }
    F1Book3->refresh();
    showInformation(
        QStringLiteral("The same optical chip cannot be used twice in the Machine configuration file. "
                       "Operation canceled."),
        this);
    return true;
}

// Only the last row is looked at, so completing a row further up adds nothing, and one call adds
// at most one row.
void TFrmMAC::applyGrowth(int grid)
{
    GridSheet& sheet = grid == 2 ? sourcesSheet : chipsSheet;
    const int columns = grid == 2 ? SourceColumn::Count : ChipColumn::Count;
    if (!rowFilled(sheet, sheet.maxRow(), columns))
        return;
    // At the limit the filled row stays as entered; only the new entry row is withheld.
    if (sheet.maxRow() >= kMaxGridRows) {
        showInformation(QStringLiteral("A machine configuration holds at most %1 %2. Operation canceled.")
                            .arg(kMaxGridRows - 1)
                            .arg(grid == 2 ? QStringLiteral("sources") : QStringLiteral("optical chips")),
                        this);
        return;
    }
    sheet.setMaxRow(sheet.maxRow() + 1);
    (grid == 2 ? F1Book2 : F1Book3)->refresh();
}

void TFrmMAC::F1Book2Click(int row, int col)
{
    if (row < 1 || col < 1)
        return;
    // Must run before m_lastSourceRow changes, since it checks the row being left, not the one
    // just clicked.
    if (sourceDuplicateUndone())
        return;
    m_lastSourceRow = row;
    m_lastSourceCol = col;
    if (col == SourceColumn::Material) {
        // The material is remembered before the editor opens; it is what sourceDuplicateUndone
        // restores. An empty string stands for a cell that was empty.
        m_savedMaterial = sourcesSheet.text(row, SourceColumn::Material).substr(0, 12);
        const QModelIndex index = F1Book2->model()->index(row - 1, col - 1);
        F1Book2->setCurrentIndex(index);
        // One click opens the material list at once; a hidden view gets no editor.
        if (F1Book2->isVisible())
            F1Book2->edit(index);
    }
    applyGrowth(2);
}

void TFrmMAC::F1Book2KeyUp()
{
    if (sourceDuplicateUndone())
        return;
    // A material cell reached by the keyboard remembers its material as a click does.
    const QModelIndex current = F1Book2->currentIndex();
    // Only a change of row renews the remembered material. Doing it on each key release would
    // replace the old material with the one just typed, and nothing would be left to restore.
    if (current.isValid() && current.column() + 1 == SourceColumn::Material &&
        current.row() + 1 != m_lastSourceRow) {
        m_lastSourceRow = current.row() + 1;
        m_savedMaterial = sourcesSheet.text(m_lastSourceRow, SourceColumn::Material).substr(0, 12);
    }
    applyGrowth(2);
}

void TFrmMAC::F1Book2DblClick(int row, int col)
{
    if (col != SourceColumn::LineColor || row < 1 || row > sourcesSheet.maxRow())
        return;
    const QColor initial(0x5D, 0x5D, 0x5D);
    std::optional<QColor> chosen;
    // If chooseColour is set, it takes the place of the dialog; an empty result means no colour
    // was chosen, as with Cancel.
    if (chooseColour) {
        chosen = chooseColour(this, initial);
    } else {
        QColorDialog dialog(initial, this);
        const int greys[] = {0xFFFFFF, 0xF0F0F0, 0xE4E4E4, 0xD6D6D6, 0xC8C8C8, 0xBBBBBB, 0xAEAEAE, 0xA0A0A0,
                             0x939393, 0x868686, 0x787878, 0x6B6B6B, 0x5D5D5D, 0x505050, 0x282828, 0x000000};
        // Qt keeps the custom colours for the whole application, so these greys also appear in its
        // other colour dialogs that show custom colours.
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, QColor(QRgb(greys[i])));
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.currentColor();
    }
    if (!chosen || !chosen->isValid())
        return;
    // The mask drops the alpha byte, which QColor::rgb sets to 0xFF. Only pure white is refused;
    // 0xFEFEFE passes.
    if ((chosen->rgb() & 0xFFFFFF) == 0xFFFFFF) {
        showInformation(
            QStringLiteral("White color cannot be used as a line color. Please choose a different "
                           "color. Operation canceled"),
            this);
        return;
    }
    // Red goes into the lowest byte and blue into the third, the reverse of QRgb: red 0x12, green
    // 0x34, blue 0x56 become 0x563412.
    const std::int32_t bgr = chosen->red() | (chosen->green() << 8) | (chosen->blue() << 16);
    setSourceLineColor(row, bgr);
    F1Book2->refresh();
    // The colour may have been the last thing missing in the row, and it is set here without
    // passing through the entry handler.
    applyGrowth(2);
}

void TFrmMAC::F1Book3Click(int row, int col)
{
    if (row < 1 || col < 1)
        return;
    // As in the sources grid, the row being left is checked before the clicked one takes its
    // place.
    if (chipDuplicateUndone())
        return;
    m_lastChipRow = row;
    m_lastChipCol = col;
    if (col == ChipColumn::Name)
        m_savedChipName = chipsSheet.text(row, ChipColumn::Name).substr(0, 12);
    // A click opens the cells with a list at once, while the name cell waits for a key or one of
    // the other edit triggers.
    if (col != ChipColumn::Name) {
        const QModelIndex index = F1Book3->model()->index(row - 1, col - 1);
        F1Book3->setCurrentIndex(index);
        if (F1Book3->isVisible())
            F1Book3->edit(index);
    }
    applyGrowth(3);
}

void TFrmMAC::F1Book3KeyUp()
{
    if (chipDuplicateUndone())
        return;
    applyGrowth(3);
}

// Deleting needs content in the first row and in the active row, and the active cell in column 1.
// DeleteRowsClick asks for the same column again, on the whole selection.
bool TFrmMAC::deleteRowsEnabled(int grid) const
{
    const GridSheet& sheet = grid == 2 ? sourcesSheet : chipsSheet;
    const int columns = grid == 2 ? SourceColumn::Count : ChipColumn::Count;
    // The default line colour of an empty first row is no content.
    const auto empty = [&](int row) {
        for (int c = 1; c <= columns; ++c)
            if (!(grid == 2 && c == SourceColumn::LineColor) && !sheet.isEmpty(row, c))
                return false;
        return true;
    };
    if (empty(1) || empty(sheet.activeRow()))
        return false;
    return sheet.activeCol() == 1;
}

void TFrmMAC::DeleteRowsClick(int grid)
{
    // An open editor is committed while its row still has its old number; afterwards the rows
    // below move up.
    endGridEditing();
    GridSheet& sheet = grid == 2 ? sourcesSheet : chipsSheet;
    const GridSheet::Range selection = sheet.selection();
    if (selection.col1 != 1 || selection.col2 != 1)
        return;
    const int maxRow = sheet.maxRow();
    const int p = std::max(1, selection.row1);
    const int q = std::min(maxRow, selection.row2);
    if (p > q)
        return;
    // If the selection includes the last row, one row is kept as the entry row. With 6 rows,
    // deleting 2 to 3 leaves 6 - 2 = 4; deleting 5 to 6 leaves 6 - 1 = 5; deleting all leaves 1.
    const int newMaxRow = std::max(1, q == maxRow ? maxRow - (q - p) : maxRow - (q - p + 1));
    sheet.deleteRows(p, q - p + 1);
    sheet.setMaxRow(newMaxRow);
    if (grid == 2) {
        // The last row is the entry row again, and its two factors are emptied so that they have
        // to be entered anew.
        sheet.clearCell(newMaxRow, SourceColumn::CrystalFactor);
        sheet.clearCell(newMaxRow, SourceColumn::OpticalFactor);
        // A sheet reduced to its first row gets the default line colour back, which
        // deleteRowsEnabled does not count as content.
        if (newMaxRow == 1 && sheet.isEmpty(1, SourceColumn::LineColor))
            setSourceLineColor(1, kNewSourceLineColor);
    }
    // The active cell lands on the row that moved up into the place of the first deleted one.
    sheet.setActiveCell(p <= newMaxRow ? p : newMaxRow, 1);
    GridSheetView* view = grid == 2 ? F1Book2 : F1Book3;
    view->refresh();
    view->scrollTo(view->model()->index(sheet.activeRow() - 1, 0));
}
