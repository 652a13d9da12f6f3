/*
 * Shows the stored material constants in an editable table with a row of navigator buttons, and
 * writes changes back one record at a time. The grid is either browsing or editing one row, by
 * change or insertion; m_mode, m_editedRow and m_editedFormula hold that state, and post ends it
 * by saving. After a save, a deletion or a cancel the table is read again from the store, so rows
 * may move and are found again by formula. While code itself fills the table or moves the
 * selection, m_filling keeps the signal handlers from treating that as user input.
 */
#include "monitor/config/MaterialConstantsGrid.h"

#include "common/Errors.h"
#include "monitor/model/config/MaterialConstants.h"
#include "ui/MessageHelper.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// A density or Z-ratio as typed; a comma is taken as the decimal point.
std::optional<double> parseConstant(QString text)
{
    // An empty cell counts as 0. Since each comma becomes a point, "1,5" gives 1.5, while
    // "1,234.5" becomes "1.234.5" and is refused.
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.isEmpty())
        return 0.0;
    const std::string s = text.toStdString();
    double value = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars stops at the first character it cannot use, so the end is checked too: "2.7x"
    // parses as 2.7 but is rejected for the rest.
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// A cell without an item reads as empty text, so callers need no null check.
QString cellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

MaterialConstantsGrid::MaterialConstantsGrid(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("Library of Material Constants"), this);
    caption->setAlignment(Qt::AlignCenter);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);

    DBGrid1 = new QTableWidget(0, 4, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("    Formula"), QStringLiteral("           Name"),
                                        QStringLiteral("   Density"), QStringLiteral("   Z - Ratio")});
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Column widths follow the font: room for 9 and 15 digits plus 12 pixels of margin, with the
    // last column taking what is left.
    const int digit = DBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    DBGrid1->setColumnWidth(0, 9 * digit + 12);
    DBGrid1->setColumnWidth(1, 15 * digit + 12);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    layout->addWidget(DBGrid1, 1);

    DBNavigator1 = new QWidget(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    auto* buttons = new QHBoxLayout(DBNavigator1);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    // Both arrays are indexed by the Button value that the click handler receives, so their order
    // has to match that enum.
    const char* const glyphs[ButtonCount] = {"|<", "<",    ">",    ">|",     "+",
                                             "-",  "Edit", "Post", "Cancel", "Refresh"};
    const char* const hints[ButtonCount] = {"First record",  "Prior record",  "Next record", "Last record",
                                            "Insert record", "Delete record", "Edit record", "Post edit",
                                            "Cancel edit",   "Refresh data"};
    for (int b = 0; b < ButtonCount; ++b) {
        navigator[b] = new QToolButton(DBNavigator1);
        navigator[b]->setText(QString::fromLatin1(glyphs[b]));
        navigator[b]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        navigator[b]->setToolTip(QString::fromLatin1(hints[b]));
        // A press takes the focus, so an open cell editor hands its text to the grid first.
        navigator[b]->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(navigator[b]);
        connect(navigator[b], &QToolButton::clicked, this,
                [this, b] { navigatorClick(static_cast<Button>(b)); });
    }
    layout->addWidget(DBNavigator1);

    // Typing into a row starts editing it; choosing another row posts the edited one first.
    connect(DBGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Only the first change switches to editing; a row being inserted stays in Insert mode, so
        // post still adds it.
        if (!m_filling && m_mode == Mode::Browse)
            startEditing(Mode::Edit, item->row());
    });
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (m_mode != Mode::Browse && row != previous && previous == m_editedRow && !m_filling) {
            // The target's formula is read before posting, because post rebuilds the table and the
            // row number may then belong to another record.
            const QString formula = cellText(DBGrid1, row, 0);
            if (post())
                selectFormula(formula);
        }
    });
    updateButtons();
}

// Replaces the four cells of a row. Callers set m_filling first, so the new items are not mistaken
// for typing.
void MaterialConstantsGrid::fillRow(int row, const QString& formula, const QString& name, double density,
                                    double zRatio)
{
    const QString texts[4] = {formula, name, QString::fromStdString(materialConstantText(density)),
                              QString::fromStdString(materialConstantText(zRatio))};
    for (int column = 0; column < 4; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        item->setTextAlignment(column == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        DBGrid1->setItem(row, column, item);
    }
}

// Reloads the table and returns to browsing, which drops any unsaved edit or inserted row. A
// failed read leaves the table empty and shows no message.
void MaterialConstantsGrid::showMaterialConstants()
{
    m_filling = true;
    m_mode = Mode::Browse;
    m_editedRow = -1;
    // Taken before the rows are removed, as that loses the current row.
    const int current = DBGrid1->currentRow();
    DBGrid1->setRowCount(0);
    try {
        const auto constants = readMaterialConstants();
        DBGrid1->setRowCount(int(constants.size()));
        for (int row = 0; row < int(constants.size()); ++row) {
            const MaterialConstant& c = constants[std::size_t(row)];
            fillRow(row, QString::fromStdString(c.formula), QString::fromStdString(c.name), c.density,
                    c.zRatio);
        }
    } catch (const StratavueError&) {
        DBGrid1->setRowCount(0);
    }
    // Stays near the old position: row 7 of a list now 5 long becomes 4, and -1 (no row) becomes
    // 0.
    if (DBGrid1->rowCount() > 0)
        DBGrid1->setCurrentCell(std::clamp(current, 0, DBGrid1->rowCount() - 1), 0);
    m_filling = false;
    updateButtons();
}

// Makes the first row with exactly this formula current and scrolls to it; without a match the
// selection is left alone.
bool MaterialConstantsGrid::selectFormula(const QString& formula)
{
    for (int row = 0; row < DBGrid1->rowCount(); ++row) {
        if (cellText(DBGrid1, row, 0) == formula) {
            // Restores the former value instead of false, so a call made during a fill would not
            // end the fill's protection.
            const bool filling = m_filling;
            m_filling = true;
            DBGrid1->setCurrentCell(row, 0);
            DBGrid1->scrollToItem(DBGrid1->item(row, 0));
            m_filling = filling;
            return true;
        }
    }
    return false;
}

void MaterialConstantsGrid::startEditing(Mode mode, int row)
{
    m_mode = mode;
    m_editedRow = row;
    // The formula is the key post passes to updateMaterialConstant; it is the cell's text at this
    // moment. An inserted row has no key yet.
    m_editedFormula = mode == Mode::Edit ? cellText(DBGrid1, row, 0).toStdString() : std::string();
    updateButtons();
}

// Saves the edited row and returns true when nothing is left to save, also when nothing was being
// edited. On false the mode and the typed text are kept, so the user can correct the entry or
// cancel.
bool MaterialConstantsGrid::post()
{
    if (m_mode == Mode::Browse)
        return true;
    const int row = m_editedRow;
    MaterialConstant constant;
    constant.formula = cellText(DBGrid1, row, 0).trimmed().toStdString();
    constant.name = cellText(DBGrid1, row, 1).toStdString();
    const auto density = parseConstant(cellText(DBGrid1, row, 2));
    const auto zRatio = parseConstant(cellText(DBGrid1, row, 3));
    // Both numbers are checked before anything is stored, so one bad entry leaves the record
    // untouched.
    if (!density || !zRatio) {
        showError(kInvalidNumericEntry, this);
        return false;
    }
    constant.density = *density;
    constant.zRatio = *zRatio;
    try {
        // An edited row is added as well when the update reports that it changed nothing.
        if (m_mode == Mode::Insert)
            addMaterialConstant(constant);
        else if (!updateMaterialConstant(m_editedFormula, constant))
            addMaterialConstant(constant);
    } catch (const StratavueError& e) {
        showError(QString::fromUtf8(e.what()), this);
        return false;
    }
    // Ends the edit and rebuilds the rows, so the record just saved has to be looked up again by
    // its formula.
    showMaterialConstants();
    selectFormula(QString::fromStdString(constant.formula));
    return true;
}

void MaterialConstantsGrid::navigatorClick(Button button)
{
    const int count = DBGrid1->rowCount();
    const int row = DBGrid1->currentRow();
    switch (button) {
    case First:
    case Prior:
    case Next:
    case Last: {
        if (count == 0)
            return;
        const int target = button == First   ? 0
                           : button == Last  ? count - 1
                           : button == Prior ? row - 1
                                             : row + 1;
        // The clamp holds the target inside the table: with 5 rows, Next on row 4 aims at 5 and
        // stays on 4. Moving off an edited row posts it through the currentCellChanged handler.
        DBGrid1->setCurrentCell(std::clamp(target, 0, count - 1), std::max(DBGrid1->currentColumn(), 0));
        break;
    }
    case Insert: {
        // A pending edit is saved first; if it is refused, no row is added and the user stays with
        // that edit.
        if (!post())
            return;
        // Covers the blank row's creation and selection. Insert mode starts only afterwards, and
        // the row is not in the store until it is posted.
        m_filling = true;
        const int at = DBGrid1->rowCount();
        DBGrid1->insertRow(at);
        fillRow(at, QString(), QString(), 0.0, 0.0);
        DBGrid1->setCurrentCell(at, 0);
        m_filling = false;
        startEditing(Mode::Insert, at);
        DBGrid1->editItem(DBGrid1->item(at, 0));
        break;
    }
    case Delete:
        // An inserted row is not stored yet, so there is nothing to delete; Cancel removes it.
        if (row < 0 || m_mode == Mode::Insert)
            return;
        if (askQuestion(QStringLiteral("Delete record?"), MessageButtons::OkCancel, this) !=
            MessageAnswer::Ok)
            return;
        try {
            deleteMaterialConstant(cellText(DBGrid1, row, 0).toStdString());
        } catch (const StratavueError& e) {
            showError(QString::fromUtf8(e.what()), this);
        }
        // Runs after a failed deletion too, so the table shows what the store really holds.
        showMaterialConstants();
        break;
    case Edit:
        if (row >= 0 && m_mode == Mode::Browse) {
            startEditing(Mode::Edit, row);
            DBGrid1->editItem(DBGrid1->item(row, std::max(DBGrid1->currentColumn(), 0)));
        }
        break;
    case Post:
        post();
        break;
    // Both reread the store, so Refresh discards an unfinished edit just as Cancel does.
    case Cancel:
    case Refresh:
        showMaterialConstants();
        break;
    case ButtonCount:
        break;
    }
    updateButtons();
}

// Moving stays possible during an edit because it posts the row, while Delete and Edit wait for
// browsing. In an empty table that is browsing, only Insert and Refresh are enabled.
void MaterialConstantsGrid::updateButtons()
{
    const bool browsing = m_mode == Mode::Browse;
    const bool any = DBGrid1->rowCount() > 0;
    for (Button b : {First, Prior, Next, Last})
        navigator[b]->setEnabled(any);
    navigator[Insert]->setEnabled(true);
    navigator[Delete]->setEnabled(any && browsing);
    navigator[Edit]->setEnabled(any && browsing);
    navigator[Post]->setEnabled(!browsing);
    navigator[Cancel]->setEnabled(!browsing);
    navigator[Refresh]->setEnabled(true);
}
