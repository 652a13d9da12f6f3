/*
 * Shows the optical-monitor error grid with its commands and passes what the operator does to the
 * grid and test objects that the monitor session owns. The constructor builds the controls, and
 * handlers that need the session's objects return early until attach has supplied them. Grid
 * commands change the error grid first and then call refresh, so the view reads the new state. The
 * test answers in the other direction: showPanel sets the buttons and the noise and rate choices
 * from one struct. A typed error passes through errorEntry, which keeps the old number and writes
 * the sheet, and then errorEdited, which compares the two and tells the grid of a real change.
 */
#include "monitor/process/ErrorAnalysisPage.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "monitor/model/optical/ErrorAnalysisGrid.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/ProcessGridDelegate.h"
#include "plant/model/RunSheetBuilder.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

// Sheet rows and columns count from 1 here, while Qt's model indexes count from 0. That is why 1
// is added or subtracted wherever the two meet.
constexpr int kBoxCol = ErrorCol::Check;
constexpr int kErrorCol = ErrorAnalysisGrid::kErrorCol;

// A caption's position is its button id, the number that selectNoise receives and that the panel's
// noiseChoice selects. Reordering the captions therefore changes what a choice means, and a longer
// or shorter list needs the count of 18 in buildCommands changed with it.
const char* const kNoiseCaptions[] = {"0.00", "0.01", "0.02", "0.03", "0.04", "0.05", "0.10", "0.20", "0.30",
                                      "0.40", "0.50", "0.60", "1.00", "2.00", "3.00", "4.00", "5.00", "10.0"};
// The position is the id for selectRate and rateChoice in the same way; the matching count in
// buildCommands is 9.
const char* const kRateCaptions[] = {"0.00", "2.50", "5.00", "7.50", "10.0", "12.5", "15.0", "17.5", "20.0"};

// The grid's rows in their bands, with the layer rows' boxes drawn in column 3.
class ErrorGridDelegate : public ProcessGridDelegate
{
public:
    // The grid comes through a function because the delegate is created in the page's constructor,
    // when m_grid is still null. Asking at each paint picks up the pointer once attach has set it.
    ErrorGridDelegate(const MonitorProcessModel& model, std::function<const ErrorAnalysisGrid*()> grid,
                      QObject* parent)
        : ProcessGridDelegate(MonitorGrid::F1Book9, model, parent), m_grid(std::move(grid))
    {
    }

    // The boxes are painted, not real check box widgets; clicks on them are caught in the page's
    // eventFilter.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base class paints the cell first, so that the box lies on top of its background.
        ProcessGridDelegate::paint(painter, option, index);
        const ErrorAnalysisGrid* grid = m_grid();
        const int row = index.row() + 1;
        if (index.column() + 1 != kBoxCol || grid == nullptr || !grid->boxShown(row))
            return;
        QStyleOptionButton box;
        // The box is 4 pixels less than the row height but at most 14: a 16-pixel row gives 12, a
        // 30-pixel row gives 14.
        const int side = std::min(option.rect.height() - 4, 14);
        box.rect =
            QRect(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
        box.state = QStyle::State_Enabled | (grid->checked(row) ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
    }

private:
    std::function<const ErrorAnalysisGrid*()> m_grid;
};

// The spin box belongs to `parent`. Its value is a percentage from -50 to 50 with three decimals.
QDoubleSpinBox* errorEdit(QWidget* parent, const char* name)
{
    auto* edit = new QDoubleSpinBox(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // The C locale keeps the point as decimal separator whatever the system's regional settings
    // are.
    edit->setLocale(QLocale::c());
    edit->setDecimals(3);
    edit->setRange(-50.0, 50.0);
    edit->setValue(0.0);
    return edit;
}

QPushButton* button(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Returns the box and hands the button group back through `group`. `captions` must hold at least
// `count` entries, and `count` must be at least 1 because button 0 is checked at the end.
QGroupBox* choiceGroup(const QString& title, const char* name, const char* const* captions, int count,
                       int columns, QButtonGroup*& group, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* layout = new QGridLayout(box);
    // The group is a child of the box and is deleted with it; exclusive by default, it keeps one
    // radio button checked at a time.
    group = new QButtonGroup(box);
    group->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < count; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(captions[i]), box);
        radio->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(name)).arg(i));
        group->addButton(radio, i);
        // Fills column by column, with the rows per column rounded up. For 18 captions in 3
        // columns that is 6 rows, so item 7 lands in row 1 of column 1; for 9 captions it is 3
        // rows, and item 7 lands in row 1 of column 2.
        layout->addWidget(radio, i % ((count + columns - 1) / columns),
                          i / ((count + columns - 1) / columns));
    }
    // Without this the exclusive group would start with no choice at all.
    group->button(0)->setChecked(true);
    return box;
}

} // namespace

ErrorAnalysisPage::ErrorAnalysisPage(MonitorProcessModel& process, QWidget* parent)
    : QWidget(parent), m_process(process)
{
    setObjectName(QStringLiteral("TabSheet13"));
    auto* layout = new QHBoxLayout(this);
    F1Book9 = new GridSheetView(m_process.F1Book9, this);
    F1Book9->setObjectName(QStringLiteral("F1Book9"));
    F1Book9->setItemDelegate(new ErrorGridDelegate(
        m_process, [this] { return m_grid; }, F1Book9));
    // A single click just selects a cell; editing starts with a double click, the edit key or by
    // typing.
    F1Book9->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    F1Book9->setEnterMovesDown(true);
    F1Book9->setSelectionMode(QAbstractItemView::SingleSelection);
    // errorEntry writes the sheet itself, with setNumber or clearCell, and its result tells
    // whether the entry was taken.
    F1Book9->model()->setHandlerWritesSheet(true);
    F1Book9->model()->setEntryHandler(
        [this](int row, int col, const QString& text) { return errorEntry(row, col, text); });
    // errorEdited compares against the number that errorEntry stored, so it has to run after the
    // entry handler.
    connect(F1Book9->model(), &GridSheetModel::cellEdited, this, &ErrorAnalysisPage::errorEdited);
    // Two filters are needed because Qt delivers mouse presses to the viewport and key presses to
    // the view itself.
    F1Book9->viewport()->installEventFilter(this);
    F1Book9->installEventFilter(this);
    layout->addWidget(F1Book9, 1);
    // The commands scroll within the tab rather than hold the Process page's height: a screen
    // whose Process page is short (remote mode at 1280 x 1024) keeps its hardware panel in view.
    auto* commands = new QScrollArea(this);
    commands->setFrameShape(QFrame::NoFrame);
    commands->setWidgetResizable(true);
    commands->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // This creates the buttons and choice groups that showPanel uses without null checks, so it
    // must have run before attach.
    QWidget* buttons = buildCommands();
    commands->setWidget(buttons);
    // Sideways they keep their width; only their height gives way.
    commands->setMinimumWidth(buttons->minimumSizeHint().width() + commands->verticalScrollBar()->sizeHint().width());
    layout->addWidget(commands);
}

// Nothing is deleted by hand: the controls are Qt children of the page, and the grid, test and
// session pointers are borrowed.
ErrorAnalysisPage::~ErrorAnalysisPage() = default;

// Creates the command controls, stores them in the public members and connects them. The caller
// places the returned widget in its scroll area.
QWidget* ErrorAnalysisPage::buildCommands()
{
    // The commands in two columns and the signal options, while open, in a third: short enough
    // that the Process page keeps its setup grids and hardware panel in view.
    auto* side = new QWidget(this);
    auto* columns = new QHBoxLayout(side);
    columns->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    auto* second = new QVBoxLayout;
    auto* third = new QVBoxLayout;
    for (QVBoxLayout* c : {column, second, third})
        columns->addLayout(c);

    auto* random = new QGroupBox(QStringLiteral("Random Error"), side);
    auto* randomLayout = new QVBoxLayout(random);
    CU_All_L = button(QStringLiteral("Check All Layers"), "CU_All_L", random);
    CU_Even_L = button(QStringLiteral("Check Even Layers"), "CU_Even_L", random);
    CU_Odd_L = button(QStringLiteral("Check Odd Layers"), "CU_Odd_L", random);
    for (QPushButton* b : {CU_All_L, CU_Even_L, CU_Odd_L})
        randomLayout->addWidget(b);
    column->addWidget(random);

    auto* set = new QGroupBox(QStringLiteral("Set Layer Error [%]"), side);
    auto* setLayout = new QGridLayout(set);
    SetAllLErr = errorEdit(set, "SetAllLErr");
    SetEvenLErr = errorEdit(set, "SetEvenLErr");
    SetOddLErr = errorEdit(set, "SetOddLErr");
    Set_All_L_Err = button(QStringLiteral("Set"), "Set_All_L_Err", set);
    Set_Even_L_Err = button(QStringLiteral("Set"), "Set_Even_L_Err", set);
    Set_Odd_L_Err = button(QStringLiteral("Set"), "Set_Odd_L_Err", set);
    const std::array<QString, 3> rowNames{QStringLiteral("All"), QStringLiteral("Even"),
                                          QStringLiteral("Odd")};
    // These arrays run parallel to rowNames: index i must mean the same set of layers in all
    // three.
    const std::array<QDoubleSpinBox*, 3> edits{SetAllLErr, SetEvenLErr, SetOddLErr};
    const std::array<QPushButton*, 3> sets{Set_All_L_Err, Set_Even_L_Err, Set_Odd_L_Err};
    for (int i = 0; i < 3; ++i) {
        setLayout->addWidget(new QLabel(rowNames[std::size_t(i)], set), i, 0);
        setLayout->addWidget(edits[std::size_t(i)], i, 1);
        setLayout->addWidget(sets[std::size_t(i)], i, 2);
        // Enter moves the focus All -> Even -> Odd -> All (eventFilter).
        edits[std::size_t(i)]->installEventFilter(this);
    }
    column->addWidget(set);

    auto* rowButtons = new QHBoxLayout;
    Rand_Err = button(QStringLiteral("Randomize"), "Rand_Err", side);
    JvXPButton20 = button(QStringLiteral("Clear"), "JvXPButton20", side);
    rowButtons->addWidget(Rand_Err);
    rowButtons->addWidget(JvXPButton20);
    column->addLayout(rowButtons);

    auto* test = new QGroupBox(QStringLiteral("Layer"), side);
    auto* testLayout = new QGridLayout(test);
    JvSE_OM = new QSpinBox(test);
    JvSE_OM->setObjectName(QStringLiteral("JvSE_OM"));
    // The limits are fixed, so startOMTest receives a number from 1 to 1000 whatever the run sheet
    // holds.
    JvSE_OM->setRange(1, 1000);
    JvSE_OM->setValue(1);
    Start_OM = button(QStringLiteral("START"), "Start_OM", test);
    NextL_OM = button(QStringLiteral("NEXT"), "NextL_OM", test);
    Reset_OM = button(QStringLiteral("RESET"), "Reset_OM", test);
    Stop_OM = button(QStringLiteral("STOP"), "Stop_OM", test);
    Signal_OM = button(QStringLiteral("Signal"), "Signal_OM", test);
    Export_OM = button(QStringLiteral("Export"), "Export_OM", test);
    testLayout->addWidget(JvSE_OM, 0, 0);
    testLayout->addWidget(Start_OM, 0, 1);
    testLayout->addWidget(NextL_OM, 1, 0);
    testLayout->addWidget(Stop_OM, 1, 1);
    testLayout->addWidget(Reset_OM, 2, 0);
    testLayout->addWidget(Signal_OM, 2, 1);
    testLayout->addWidget(Export_OM, 3, 0, 1, 2);
    // These are the states before a test exists; from attach on, showPanel decides them.
    NextL_OM->setEnabled(false);
    Reset_OM->setEnabled(false);
    Stop_OM->setEnabled(false);
    second->addWidget(test);
    second->addStretch(1);
    column->addStretch(1);

    Panel320 = new QGroupBox(side);
    Panel320->setObjectName(QStringLiteral("Panel320"));
    auto* options = new QVBoxLayout(Panel320);
    // The counts must match the caption arrays. OM_SN is filled in by reference during the call,
    // as DR_Var is below, and both must be set before the connections at the end.
    options->addWidget(choiceGroup(QStringLiteral(" OM Signal Noise [%] "), "OM_SN", kNoiseCaptions, 18, 3,
                                   OM_SN, Panel320));
    options->addWidget(choiceGroup(QStringLiteral(" Dep. Rate Variation [%] "), "DR_Var", kRateCaptions, 9, 3,
                                   DR_Var, Panel320));
    JvXPButton14 = button(QStringLiteral("Close"), "JvXPButton14", Panel320);
    options->addWidget(JvXPButton14);
    // A hidden widget takes no room in a layout, so the third column stays narrow until Signal
    // opens the panel.
    Panel320->hide();
    third->addWidget(Panel320);
    third->addStretch(1);

    connect(CU_All_L, &QPushButton::clicked, this, &ErrorAnalysisPage::CU_All_LClick);
    connect(CU_Even_L, &QPushButton::clicked, this, &ErrorAnalysisPage::CU_Even_LClick);
    connect(CU_Odd_L, &QPushButton::clicked, this, &ErrorAnalysisPage::CU_Odd_LClick);
    connect(Set_All_L_Err, &QPushButton::clicked, this, &ErrorAnalysisPage::Set_All_L_ErrClick);
    connect(Set_Even_L_Err, &QPushButton::clicked, this, &ErrorAnalysisPage::Set_Even_L_ErrClick);
    connect(Set_Odd_L_Err, &QPushButton::clicked, this, &ErrorAnalysisPage::Set_Odd_L_ErrClick);
    connect(Rand_Err, &QPushButton::clicked, this, &ErrorAnalysisPage::Rand_ErrClick);
    connect(JvXPButton20, &QPushButton::clicked, this, &ErrorAnalysisPage::JvXPButton20Click);
    connect(Start_OM, &QPushButton::clicked, this, &ErrorAnalysisPage::Start_OMClick);
    connect(Stop_OM, &QPushButton::clicked, this, &ErrorAnalysisPage::Stop_OMClick);
    connect(NextL_OM, &QPushButton::clicked, this, &ErrorAnalysisPage::NextL_OMClick);
    connect(Reset_OM, &QPushButton::clicked, this, &ErrorAnalysisPage::Reset_OMClick);
    connect(Signal_OM, &QPushButton::clicked, this, &ErrorAnalysisPage::Signal_OMClick);
    connect(JvXPButton14, &QPushButton::clicked, this, &ErrorAnalysisPage::JvXPButton14Click);
    connect(Export_OM, &QPushButton::clicked, this, &ErrorAnalysisPage::Export_OMClick);
    // idClicked carries the caption's index and is sent for clicks, not when setChecked changes a
    // button from code.
    connect(OM_SN, &QButtonGroup::idClicked, this, &ErrorAnalysisPage::OM_SNClick);
    connect(DR_Var, &QButtonGroup::idClicked, this, &ErrorAnalysisPage::DR_VarClick);
    return side;
}

// The pointers refer to objects inside the session, so it must outlive the page's use of them.
// grid() and control() dereference them unchecked and may be called only after this.
void ErrorAnalysisPage::attach(MonitorSession& session, QLabel* statePanel)
{
    m_session = &session;
    m_statePanel = statePanel;
    m_grid = &session.errorAnalysisGrid();
    m_control = &session.omTest();
    // Brings the buttons and choices in line with the test's present state, replacing the states
    // set in buildCommands.
    showPanel(m_control->panel());
}

void ErrorAnalysisPage::runSheetChanged()
{
    // The session hears of the change first, so that the refresh below shows the result.
    if (m_session != nullptr)
        m_session->omTestRunSheetChanged();
    refresh();
}

// Refreshes a single row instead of the whole sheet. Rows outside 1 to the row count are ignored,
// so the caller need not check them.
void ErrorAnalysisPage::showRow(int row)
{
    GridSheetModel* model = F1Book9->model();
    if (row >= 1 && row <= model->rowCount())
        model->refreshCells(row, 1, row, model->columnCount());
}

void ErrorAnalysisPage::refresh()
{
    F1Book9->refresh();
    // The boxes are drawn from the grid object, not from sheet cells, so the viewport is repainted
    // as well.
    F1Book9->viewport()->update();
}

void ErrorAnalysisPage::PageControl2Change()
{
    // Only the view resets: the boxes and the typed errors are the operator's and stay.
    F1Book9->refresh();
    const QModelIndex current = F1Book9->currentIndex();
    // A current cell already in the error column keeps its row; any other position, or none, is
    // replaced by the error cell of row 1.
    if (!current.isValid() || current.column() + 1 != kErrorCol)
        F1Book9->setCurrentIndex(F1Book9->model()->index(0, kErrorCol - 1));
    F1Book9->scrollToTop();
}

void ErrorAnalysisPage::CU_All_LClick()
{
    if (!m_grid)
        return;
    // The caption serves as the button's state: the grid gets the present text and returns the
    // next one. The page keeps no flag of its own, so changing the caption elsewhere would change
    // what the next press does.
    CU_All_L->setText(QString::fromStdString(
        m_grid->pressCheckButton(ErrorAnalysisGrid::Rows::All, CU_All_L->text().toStdString())));
    refresh();
}

void ErrorAnalysisPage::CU_Even_LClick()
{
    if (!m_grid)
        return;
    // The even and odd buttons carry their own captions, independent of the one for all layers.
    CU_Even_L->setText(QString::fromStdString(
        m_grid->pressCheckButton(ErrorAnalysisGrid::Rows::Even, CU_Even_L->text().toStdString())));
    refresh();
}

void ErrorAnalysisPage::CU_Odd_LClick()
{
    if (!m_grid)
        return;
    CU_Odd_L->setText(QString::fromStdString(
        m_grid->pressCheckButton(ErrorAnalysisGrid::Rows::Odd, CU_Odd_L->text().toStdString())));
    refresh();
}

void ErrorAnalysisPage::Set_All_L_ErrClick()
{
    if (!m_grid)
        return;
    // The percentage comes from the spin box, which has already limited it to -50 to 50.
    m_grid->setError(ErrorAnalysisGrid::Rows::All, SetAllLErr->value());
    refresh();
}

void ErrorAnalysisPage::Set_Even_L_ErrClick()
{
    if (!m_grid)
        return;
    m_grid->setError(ErrorAnalysisGrid::Rows::Even, SetEvenLErr->value());
    refresh();
}

void ErrorAnalysisPage::Set_Odd_L_ErrClick()
{
    if (!m_grid)
        return;
    m_grid->setError(ErrorAnalysisGrid::Rows::Odd, SetOddLErr->value());
    refresh();
}

void ErrorAnalysisPage::Rand_ErrClick()
{
    if (!m_grid)
        return;
    m_grid->randomize();
    refresh();
}

void ErrorAnalysisPage::JvXPButton20Click()
{
    if (!m_grid)
        return;
    const MessageAnswer answer = showMessage(
        QStringLiteral("Do you want to clear results of the sumulation test for the Run Sheet '") +
            QString::fromStdString(m_process.runSheetName) + QStringLiteral("'?"),
        MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes, this);
    // No and Cancel both leave the results as they are.
    if (answer != MessageAnswer::Yes)
        return;
    m_grid->clearResults();
    refresh();
}

void ErrorAnalysisPage::Start_OMClick()
{
    // attach sets m_control and m_session together, so this check covers the use of m_session
    // below as well.
    if (!m_control)
        return;
    // The caption tells a new test from a resumed one. The run's phase is asked only for "START",
    // and an empty testStartAllowed counts as permission.
    if (m_control->panel().startCaption == "START" && testStartAllowed && !testStartAllowed())
        return;
    m_session->startOMTest(JvSE_OM->value());
    refresh();
}

void ErrorAnalysisPage::Stop_OMClick()
{
    if (m_control)
        m_control->Stop_OMClick();
}

void ErrorAnalysisPage::NextL_OMClick()
{
    if (m_control)
        m_control->NextL_OMClick();
}

void ErrorAnalysisPage::Reset_OMClick()
{
    if (m_control)
        m_control->Reset_OMClick();
    refresh();
}

// Passes the end of the test on to the control, then re-reads the grid so that the last layer's
// results are shown.
void ErrorAnalysisPage::testEnded()
{
    if (m_control)
        m_control->testEnded();
    refresh();
}

void ErrorAnalysisPage::Signal_OMClick()
{
    Panel320->show();
}

void ErrorAnalysisPage::JvXPButton14Click()
{
    Panel320->hide();
}

// `item` is an index into the noise captions, not a percentage: item 6 is "0.10". The flag keeps
// showPanel's own changes from going back to the test as a choice.
void ErrorAnalysisPage::OM_SNClick(int item)
{
    if (m_control && !m_panelApplying)
        m_control->selectNoise(item);
}

// Here item 3 is "7.50".
void ErrorAnalysisPage::DR_VarClick(int item)
{
    if (m_control && !m_panelApplying)
        m_control->selectRate(item);
}

// Writes the workbook and then opens it. The button is disabled meanwhile against a second press,
// so each way out after that point has to enable it again.
void ErrorAnalysisPage::Export_OMClick()
{
    if (!m_grid)
        return;
    Export_OM->setEnabled(false);
    const std::string name = m_process.runSheetName;
    // The extension is appended to the name, not substituted, so a run sheet called "A1.5" gives
    // "A1.5.xlsx" and keeps its ".5".
    const std::filesystem::path path = std::filesystem::path(dataFolders().OMErrorFolder) / (name + ".xlsx");
    try {
        // Creates missing folders; one that already exists is not an error.
        std::filesystem::create_directories(path.parent_path());
        writeWorkbook(path, m_grid->exportWorkbook(name));
    } catch (const StratavueError& error) {
        // Enabled before the message is shown, because the return below skips the line at the end.
        Export_OM->setEnabled(true);
        showError(QString::fromUtf8(error.what()), this);
        return;
    } catch (const std::filesystem::filesystem_error& error) {
        Export_OM->setEnabled(true);
        showError(QStringLiteral("The workbook %1 could not be written: %2")
                      .arg(QString::fromStdString(path.string()), QString::fromLocal8Bit(error.what())),
                  this);
        return;
    }
    refresh();
    const QString file = QString::fromStdString(path.string());
    // A replacement set from outside takes precedence; otherwise the desktop opens the file with
    // the program registered for it.
    if (openWorkbook)
        openWorkbook(file);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    Export_OM->setEnabled(true);
}

void ErrorAnalysisPage::F1Book9ObjValueChanged(int row)
{
    // Clicks can land on rows without a box, such as those outside the layers; they change
    // nothing.
    if (!m_grid || !m_grid->boxShown(row))
        return;
    m_grid->setBox(row, !m_grid->checked(row));
    refresh();
}

// Returns true once the sheet holds the entry and false when it is refused, in which case the
// sheet is untouched. Entries count only in the error column, on rows 1 to the layer count, and
// while the test's panel allows cell editing.
bool ErrorAnalysisPage::errorEntry(int row, int col, const QString& text)
{
    if (col != kErrorCol || !m_grid || row < 1 || row > m_grid->layerCount() || !m_control ||
        !m_control->panel().cellEditing)
        return false;
    GridSheet& sheet = m_process.F1Book9;
    // The old number must be read before the sheet is written below, or errorEdited would compare
    // the new number with itself. It starts from 0.0, as the new one does there, for a cell that
    // holds no number.
    m_errorBeforeEdit = 0.0;
    sheet.tryNumber(row, col, m_errorBeforeEdit);
    const std::string entry = text.trimmed().toStdString();
    // An entry of nothing but blanks empties the cell instead of storing a zero.
    if (entry.empty()) {
        sheet.clearCell(row, col);
        return true;
    }
    double value = 0.0;
    if (!parseNumber(entry, value)) {
        showWarning(kInvalidNumericEntry, this);
        return false;
    }
    sheet.setNumber(row, col, value);
    return true;
}

// Compares numbers, not text: retyping 1.5 as "1.50" counts as unchanged, so a checked row is not
// drawn again.
void ErrorAnalysisPage::errorEdited(int row, int col)
{
    double now = 0.0;
    m_process.F1Book9.tryNumber(row, col, now);
    // A confirmed but unchanged error leaves the row as it is.
    if (col != kErrorCol || now == m_errorBeforeEdit)
        return;
    // A checked row draws again within the new error; a clear row takes it exactly.
    m_grid->errorEntered(row);
    refresh();
}

void ErrorAnalysisPage::SaveOMEAFClick()
{
    // Without layers there is nothing to save, so no dialog opens.
    if (!m_grid || m_grid->layerCount() == 0)
        return;
    const QString folder = QString::fromStdString(dataFolders().OMErrorFolder);
    const QString proposed = QString::fromStdString(m_process.runSheetName);
    QString path;
    if (chooseSaveFile) {
        path = chooseSaveFile(proposed);
    } else {
        // The dialog adds ".mea" to a name typed without it and asks before it replaces a file.
        QFileDialog dialog(this, QStringLiteral("Save Optical Monitor Error Analysis Data"), folder,
                           QStringLiteral("Deposition Monitor Error Analysis files (*.mea)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("mea"));
        dialog.selectFile(proposed);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first();
    }
    // An empty path means the choice was cancelled, which ends the command without a message.
    if (path.isEmpty())
        return;
    try {
        // The extension is checked here too, since a name from chooseSaveFile has not passed
        // through the dialog's default suffix.
        writeErrorAnalysisFile(withErrorAnalysisExtension(path.toStdString()), m_grid->results());
    } catch (const StratavueError& error) {
        showError(QString::fromUtf8(error.what()), this);
    }
}

void ErrorAnalysisPage::OpenOMEAFClick()
{
    if (!m_grid)
        return;
    const QString folder = QString::fromStdString(dataFolders().OMErrorFolder);
    const QString path = chooseOpenFile
                             ? chooseOpenFile()
                             : QFileDialog::getOpenFileName(
                                   this, QStringLiteral("Open Optical Monitor Error Analysis Data"), folder,
                                   QStringLiteral("Deposition Monitor Error Analysis files (*.mea)"));
    if (path.isEmpty())
        return;
    try {
        // The file is read completely before loadResults is called, so a read error leaves the
        // grid as it was. loadResults returns the reason for a refusal, and an empty text means
        // the results were accepted.
        const std::string refused = m_grid->loadResults(readErrorAnalysisFile(path.toStdString()));
        if (!refused.empty()) {
            showError(QString::fromStdString(refused), this);
            return;
        }
    } catch (const StratavueError& error) {
        showError(QString::fromUtf8(error.what()), this);
        return;
    }
    refresh();
}

void ErrorAnalysisPage::showRunState(const std::string& text)
{
    // The label is null until attach supplies it.
    if (m_statePanel != nullptr)
        m_statePanel->setText(QString::fromStdString(text));
}

void ErrorAnalysisPage::setRowCommandsEnabled(bool enabled)
{
    // The list names its element type because buttons and spin boxes have no common type the
    // compiler could deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{CU_All_L, CU_Even_L, CU_Odd_L, SetAllLErr, SetEvenLErr,
                                                      SetOddLErr, Set_All_L_Err, Set_Even_L_Err,
                                                      Set_Odd_L_Err, Rand_Err, JvXPButton20})
        w->setEnabled(enabled);
}

// The one place that sets the test buttons after construction. A new control that depends on the
// test's state belongs here, with its flag in the panel struct.
void ErrorAnalysisPage::showPanel(const OMTestPanel& p)
{
    Start_OM->setText(QString::fromStdString(p.startCaption));
    Start_OM->setEnabled(p.start);
    NextL_OM->setEnabled(p.next);
    Reset_OM->setEnabled(p.reset);
    Stop_OM->setEnabled(p.stop);
    Export_OM->setEnabled(p.exportEnabled);
    Signal_OM->setEnabled(p.signal);
    JvSE_OM->setEnabled(p.startLayerEdit);
    setRowCommandsEnabled(p.rowCommands);
    // While this is set, OM_SNClick and DR_VarClick ignore what they receive, so that showing a
    // choice does not select it again.
    m_panelApplying = true;
    // button() returns null for an id without a button; the choice shown then stays as it was.
    if (QAbstractButton* b = OM_SN->button(p.noiseChoice))
        b->setChecked(true);
    if (QAbstractButton* b = DR_Var->button(p.rateChoice))
        b->setChecked(true);
    m_panelApplying = false;
    // Called last, when the controls and the flag are settled, so a listener finds the page
    // already matching the panel it receives.
    if (onPanelShown)
        onPanelShown(p);
}

// The chart belongs to another page, so the request is passed on through the callback.
void ErrorAnalysisPage::resetCrystalChart(int layer)
{
    if (onResetCrystalChart)
        onResetCrystalChart(layer);
}

void ErrorAnalysisPage::showTestFailure(const std::string& message)
{
    showError(QString::fromStdString(message), this);
}

// Handles box clicks, cell movement and Enter in the three error boxes. Returning true consumes
// the event, so the watched widget does not see it.
bool ErrorAnalysisPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == F1Book9->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The press was delivered to the viewport, so its position is already in the coordinates
        // indexAt expects.
        const QModelIndex index = F1Book9->indexAt(mouse->position().toPoint());
        // Other buttons and columns fall through to the view, which selects as usual. A left press
        // in the box column is consumed, so the current cell stays where it is.
        if (index.isValid() && index.column() + 1 == kBoxCol && mouse->button() == Qt::LeftButton) {
            F1Book9ObjValueChanged(index.row() + 1);
            return true;
        }
    }
    if (watched == F1Book9 && event->type() == QEvent::KeyPress) {
        // Between cells Tab and Right move down and Left moves up, so the keys stay in the error column.
        const int k = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = F1Book9->currentIndex();
        if ((k == Qt::Key_Tab || k == Qt::Key_Right || k == Qt::Key_Left) && current.isValid()) {
            // The clamp stops movement at the ends: Left in the first row and Tab in the last stay
            // put. A valid current index implies at least one row, so the upper limit is not below
            // 0.
            const int row =
                std::clamp(current.row() + (k == Qt::Key_Left ? -1 : 1), 0, F1Book9->model()->rowCount() - 1);
            F1Book9->setCurrentIndex(F1Book9->model()->index(row, current.column()));
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The order of this array is the order in which Enter walks through the boxes.
            const std::array<QDoubleSpinBox*, 3> edits{SetAllLErr, SetEvenLErr, SetOddLErr};
            for (std::size_t i = 0; i < edits.size(); ++i) {
                if (watched == edits[i]) {
                    // The remainder closes the circle: from index 2, the odd box, (2 + 1) % 3
                    // gives 0, the box for all layers.
                    edits[(i + 1) % edits.size()]->setFocus();
                    return true;
                }
            }
        }
    }
    // Events not consumed above go on to their widget as normal.
    return QWidget::eventFilter(watched, event);
}
