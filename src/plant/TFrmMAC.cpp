/*
 * Lets the user open, edit, save and delete coating machine configurations, each kept as one file
 * in the machine folder. The controls and the two sheets hold the working copy: currentModel()
 * reads them into a MachineConfigModel and loadModel() writes one back. m_snapshot holds the
 * configuration to compare with, so Open, New and closing can tell whether there are edits to ask
 * about. PageControl1 being hidden is the sign that no configuration is open. The caption in
 * Panel9 names the open one, and JvEdit1 gives the name used for saving. Programmatic changes to
 * the monochromator range are made with MonoEditsQuiet set, or monoChanged() would judge them as
 * typing.
 */
#include "plant/TFrmMAC.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "plant/MachineGridDelegate.h"
#include "plant/TFrmMsg2.h"
#include "plant/TFrmMsg4.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/HelpViewer.h"
#include "ui/RichTextActions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int kHelpContext = 600;
// Up to 16 characters, and the empty name passes too. There is no dot in the set, which matters
// because the constructor deletes files with a dot in their name: "Box-1" can be typed, "Box.1"
// cannot.
const QString kNameCharacters = QStringLiteral("[0-9A-Za-z\\-_@#$%&()\\[\\]?]{0,16}");
// Unlike a configuration name, this one may contain blanks and has no length limit.
const QString kImageNameCharacters = QStringLiteral("[0-9A-Za-z \\-_@#$%&()\\[\\]?]*");

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

fs::path machineFolder()
{
    return fs::path(dataFolders().MC_FilesFolder);
}

// The toolbar owns the action it creates. Without a hint the tooltip repeats the text.
QAction* toolAction(QToolBar* bar, const QString& text, const QString& hint = {})
{
    QAction* action = bar->addAction(text);
    action->setToolTip(hint.isEmpty() ? text : hint);
    return action;
}

} // namespace

// buildWindow() comes first because everything after it uses the controls. The folder is tidied
// before refreshFileList(), so removed files do not show up in the list.
TFrmMAC::TFrmMAC(QSize windowSize, QWidget* parent)
    : MdiChild(ChildKind::MachineManager, parent), m_windowSize(windowSize)
{
    buildWindow();
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    // A single border of the designed size: the frame offers the system menu and minimize only.
    setFixedSize(m_windowSize);

    // Configuration files carry no extension: anything with a dot in MACDAT is removed.
    std::error_code ec;
    // With an error code passed, a folder that cannot be opened gives an empty loop instead of an
    // exception. Of "Box1" and "Box1.bak" the second goes; names that isSaveTemporaryName()
    // recognises are spared even with a dot.
    for (const auto& entry : fs::directory_iterator(machineFolder(), ec)) {
        std::error_code typeError;
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(typeError) && name.find('.') != std::string::npos &&
            !isSaveTemporaryName(name)) {
            // A read-only file cannot be deleted on Windows, so the flag is cleared first. If that
            // fails the removal is still tried, and its own failure is ignored so that one
            // stubborn file does not stop the rest.
            try {
                setReadOnly(entry.path(), false);
            } catch (const StratavueError&) {
            }
            fs::remove(entry.path(), typeError);
        }
    }
    refreshFileList();

    // Material and substrate lists.
    for (const auto& entry : fs::directory_iterator(dataFolders().SubstrateFilesFolder, ec)) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && !isSaveTemporaryName(entry.path().filename().string()))
            m_substrates << qs(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted once here, and the combo box and the
    // media lists built from m_substrates later share that order.
    m_substrates.sort();
    ComboBox1->addItems(m_substrates);
    refreshSourceMaterialList();

    CheckBox1->setChecked(true);
    CheckBox2->setChecked(true);
    // Quiet keeps monoChanged() from taking these defaults, 400 to 900 nm, for the user's edits.
    MonoEditsQuiet = true;
    JvEdit5->setValue(900.0);
    JvEdit4->setValue(400.0);
    MonoEditsQuiet = false;
    // After a run sheet warning, -1 and 0 stop the save, so the shared answer must start as
    // something else.
    machineDialogState().MachineSaveAnswer = 1;
    // Qt returns an empty string when it knows no desktop folder; the variable then holds a
    // message rather than a path. A real path ends in a slash.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    ImageDialogFolder = desktop.isEmpty() ? QStringLiteral("No Desktop Folder found.") : desktop + "/";
    setWindowTitle(QStringLiteral("Coating Machine Manager"));
    // Hidden pages tell Open, New and closing that no configuration is open.
    PageControl1->hide();
    UpDown->setValue(1);
}

// The shared actions object is a single instance that other windows use too, so it must not keep a
// pointer to an editor about to be destroyed. The test leaves the binding alone when another
// window has already put its own editor there.
TFrmMAC::~TFrmMAC()
{
    if (RichTextActions::instance().editor() == RichViewEdit1)
        RichTextActions::instance().BindEditorActions(nullptr);
}

// Nearly all signals are connected at the end, after the controls exist. This order matters:
// adding the first tab already emits currentChanged, whose handler refreshes a grid view.
void TFrmMAC::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    UpperBar = new QToolBar(this);
    ToolButton1 = toolAction(UpperBar, QStringLiteral("Save Summary"));
    ToolButton2 = toolAction(UpperBar, QStringLiteral("Print Preview"));
    ToolButton3 = toolAction(UpperBar, QStringLiteral("Print"));
    ToolButton10 = toolAction(UpperBar, QStringLiteral("Delete Summary"));
    UpperBar->addSeparator();
    ToolButton5 = toolAction(UpperBar, QStringLiteral("Edit"));
    auto* editMenu = new QMenu(this);
    editMenu->addAction(QStringLiteral("Undo"), this, [this] { RichViewEdit1->undo(); });
    editMenu->addAction(QStringLiteral("Redo"), this, [this] { RichViewEdit1->redo(); });
    editMenu->addSeparator();
    editMenu->addAction(QStringLiteral("Cut"), this, [this] { RichViewEdit1->cut(); });
    editMenu->addAction(QStringLiteral("Copy"), this, [this] { RichViewEdit1->copy(); });
    editMenu->addAction(QStringLiteral("Paste"), this, [this] { RichViewEdit1->paste(); });
    editMenu->addSeparator();
    editMenu->addAction(QStringLiteral("Select All"), this, [this] { RichViewEdit1->selectAll(); });
    ToolButton5->setMenu(editMenu);
    ToolButton11 = toolAction(UpperBar, QStringLiteral("Format"));
    auto* formatMenu = new QMenu(this);
    formatMenu->addAction(QStringLiteral("Bold"), this, [] { RichTextActions::instance().toggleBold(); });
    formatMenu->addAction(QStringLiteral("Italic"), this, [] { RichTextActions::instance().toggleItalic(); });
    formatMenu->addAction(QStringLiteral("Underline"), this,
                          [] { RichTextActions::instance().toggleUnderline(); });
    formatMenu->addAction(QStringLiteral("Insert Table"), this,
                          [] { RichTextActions::instance().insertTable(2, 2); });
    formatMenu->addAction(QStringLiteral("Table Properties"), this,
                          [] { RichTextActions::instance().tableProperties(); });
    ToolButton11->setMenu(formatMenu);
    // A click opens the menu directly, as these actions have no command of their own.
    for (QAction* a : {ToolButton5, ToolButton11})
        if (auto* button = qobject_cast<QToolButton*>(UpperBar->widgetForAction(a)))
            button->setPopupMode(QToolButton::InstantPopup);
    ToolButton6 = toolAction(UpperBar, QStringLiteral("Select Cell"));
    ToolButton7 = toolAction(UpperBar, QStringLiteral("Fill Color"));
    UpperBar->addSeparator();
    HelpMAC = toolAction(UpperBar, QStringLiteral("Help"));
    layout->addWidget(UpperBar);

    LowerBar = new QToolBar(this);
    ToolButton31 = toolAction(LowerBar, QStringLiteral("New"), QStringLiteral("New Machine Configuration"));
    ToolButton18 = toolAction(LowerBar, QStringLiteral("Open"), QStringLiteral("Open Machine Configuration"));
    ToolButton20 = toolAction(LowerBar, QStringLiteral("Save"), QStringLiteral("Save Machine Configuration"));
    ToolButton22 =
        toolAction(LowerBar, QStringLiteral("Delete"), QStringLiteral("Delete Machine Configuration"));
    LowerBar->addSeparator();
    Panel9 = new QLabel(this);
    Panel9->setMinimumWidth(200);
    Panel9->setAlignment(Qt::AlignCenter);
    QFont captionFont = Panel9->font();
    captionFont.setBold(true);
    Panel9->setFont(captionFont);
    LowerBar->addWidget(Panel9);
    LowerBar->addSeparator();
    JvXPB1 = toolAction(LowerBar, QStringLiteral("  Summary"));
    layout->addWidget(LowerBar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    auto* left = new QVBoxLayout;
    JvEdit1 = new QLineEdit(this);
    // The validator screens what is typed; setText() does not consult it.
    JvEdit1->setValidator(new QRegularExpressionValidator(QRegularExpression(kNameCharacters), JvEdit1));
    JvEdit1->setMaxLength(16);
    JvEdit1->setFixedWidth(150);
    JvEdit1->setAlignment(Qt::AlignCenter);
    // The caption names the open configuration: a new one being named follows the typed name, so
    // the header, the summary and the save questions read what the user typed.
    connect(JvEdit1, &QLineEdit::textEdited, this, [this](const QString& name) {
        // textEdited comes from typing alone, not from setText(). An empty field leaves the
        // caption as it was, so deleting "Box" letter by letter leaves "B" there. That matters
        // because Open and closing copy the caption back into JvEdit1.
        if (PageControl1 != nullptr && !PageControl1->isHidden() && !JvEdit1->isReadOnly() && !name.isEmpty())
            Panel9->setText(name);
    });
    left->addWidget(JvEdit1);
    FileListBox1 = new QListWidget(this);
    FileListBox1->setFixedWidth(150);
    left->addWidget(FileListBox1, 1);
    body->addLayout(left);

    PageControl1 = new QTabWidget(this);
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    TabSheet4 = new QWidget;
    TabSheet6 = new QWidget;
    PageControl1->addTab(TabSheet1, QStringLiteral("Sources"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Optical Monitor"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Options"));
    PageControl1->addTab(TabSheet4, QStringLiteral("Images"));
    PageControl1->addTab(TabSheet6, QStringLiteral("Summary"));
    body->addWidget(PageControl1, 1);
    body->addStretch(0); // keeps the list at the left while no configuration is shown
    layout->addLayout(body, 1);

    // Sources.
    auto* sources = new QVBoxLayout(TabSheet1);
    auto* boxes = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QStringLiteral("Deposition Rate Monitor"), TabSheet1);
    CheckBox2 = new QCheckBox(QStringLiteral("Optical Monitor"), TabSheet1);
    boxes->addWidget(CheckBox1);
    boxes->addWidget(CheckBox2);
    boxes->addStretch();
    sources->addLayout(boxes);
    Panel3 = new QWidget(TabSheet1);
    sources->addWidget(Panel3);
    sources->addStretch();

    // Optical Monitor.
    auto* monitor = new QVBoxLayout(TabSheet2);
    auto* monitorRow = new QHBoxLayout;
    monitorRow->addWidget(new QLabel(QStringLiteral("I / O  Medium"), TabSheet2));
    ComboBox1 = new QComboBox(TabSheet2);
    ComboBox1->setMinimumWidth(140);
    monitorRow->addWidget(ComboBox1);
    monitorRow->addSpacing(20);
    monitorRow->addWidget(new QLabel(QStringLiteral("AOI [deg]"), TabSheet2));
    JvEdit2 = new QDoubleSpinBox(TabSheet2);
    JvEdit2->setRange(0.0, 89.9);
    JvEdit2->setDecimals(1);
    // Without keyboard tracking the value changes when the entry is finished, not at each key, so
    // AOIChanged() does not react to the "0" on the way to "0.5".
    JvEdit2->setKeyboardTracking(false);
    monitorRow->addWidget(JvEdit2);
    monitorRow->addStretch();
    monitor->addLayout(monitorRow);
    Panel4 = new QWidget(TabSheet2);
    monitor->addWidget(Panel4);
    monitor->addStretch();

    // Options.
    auto* options = new QHBoxLayout(TabSheet3);
    auto* polarization = new QGroupBox(QStringLiteral("Optical Monitor Polarization Mode"), TabSheet3);
    auto* polarizationLayout = new QVBoxLayout(polarization);
    JvRadioGroup1 = new QButtonGroup(this);
    const QString modes[] = {QStringLiteral("Average"), QStringLiteral("S - Polarized"),
                             QStringLiteral("P - Polarized")};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(modes[i], polarization);
        // The button id is the polarization number kept in the model, so 0, 1 and 2 must stay with
        // Average, S and P.
        JvRadioGroup1->addButton(button, i);
        polarizationLayout->addWidget(button);
    }
    JvRadioGroup1->button(0)->setChecked(true);
    options->addWidget(polarization, 0, Qt::AlignTop);
    auto* range = new QGroupBox(QStringLiteral("Monochromator Range [nm]"), TabSheet3);
    auto* rangeLayout = new QGridLayout(range);
    JvEdit4 = new QDoubleSpinBox(range);
    JvEdit5 = new QDoubleSpinBox(range);
    for (QDoubleSpinBox* edit : {JvEdit4, JvEdit5}) {
        edit->setRange(50.0, 25000.0);
        edit->setDecimals(1);
        // Needed by monoChanged(): with a minimum of 400, typing 900 as the maximum would pass
        // through 90, which is below the minimum, and the old value would be put back in
        // mid-entry.
        edit->setKeyboardTracking(false);
        // eventFilter() notes the current pair when either box gets the focus.
        edit->installEventFilter(this);
    }
    rangeLayout->addWidget(new QLabel(QStringLiteral("Minimum"), range), 0, 0);
    rangeLayout->addWidget(JvEdit4, 0, 1);
    rangeLayout->addWidget(new QLabel(QStringLiteral("Maximum"), range), 1, 0);
    rangeLayout->addWidget(JvEdit5, 1, 1);
    options->addWidget(range, 0, Qt::AlignTop);
    options->addStretch();

    buildImagesTab(TabSheet4);

    auto* summary = new QVBoxLayout(TabSheet6);
    summary->setContentsMargins(0, 0, 0, 0);
    RichViewEdit1 = new QTextEdit(TabSheet6);
    summary->addWidget(RichViewEdit1);

    buildGrids();

    connect(ToolButton31, &QAction::triggered, this, [this] { ToolButton31Click(); });
    connect(ToolButton18, &QAction::triggered, this, [this] { ToolButton18Click(); });
    connect(ToolButton20, &QAction::triggered, this, [this] { ToolButton20Click(); });
    connect(ToolButton22, &QAction::triggered, this, [this] { ToolButton22Click(); });
    connect(JvXPB1, &QAction::triggered, this, [this] { JvXPB1Click(); });
    connect(ToolButton1, &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(ToolButton2, &QAction::triggered, this, [this] { ToolButton2Click(); });
    connect(ToolButton3, &QAction::triggered, this, [this] { ToolButton3Click(); });
    connect(ToolButton10, &QAction::triggered, this, [this] { ToolButton10Click(); });
    connect(HelpMAC, &QAction::triggered, this, [this] { HelpMACClick(); });
    connect(ToolButton6, &QAction::triggered, this, [this] {
        // Selects the table cell at the caret.
        QTextCursor cursor = RichViewEdit1->textCursor();
        // A caret outside a table gives a null table, and the button then does nothing.
        if (QTextTable* table = cursor.currentTable()) {
            const QTextTableCell cell = table->cellAt(cursor);
            cursor.setPosition(cell.firstCursorPosition().position());
            // Keeping the anchor at the cell's start while moving to its end selects the contents.
            // textCursor() returned a copy, so the selection shows only after setTextCursor().
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            RichViewEdit1->setTextCursor(cursor);
        }
    });
    connect(ToolButton7, &QAction::triggered, this, [this] {
        QTextCursor cursor = RichViewEdit1->textCursor();
        QTextTable* table = cursor.currentTable();
        // With no colour chooser set, or no table at the caret, the button does nothing.
        if (table == nullptr || !chooseColour)
            return;
        // No colour means the choice was cancelled, and the cell keeps its fill.
        if (const std::optional<QColor> colour = chooseColour(this, Qt::white)) {
            QTextTableCell cell = table->cellAt(cursor);
            // The present format is read and changed rather than replaced, so the cell's other
            // properties survive the new background.
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            format.setBackground(*colour);
            cell.setFormat(format);
        }
    });
    connect(FileListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row changes made while the focus is elsewhere leave the chosen name alone. Clearing the
        // list reports row -1, for which there is no item to read.
        if (FileListBox1->hasFocus() && row >= 0)
            JvEdit3 = FileListBox1->item(row)->text();
    });
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A double-click on the row that is already current changes no row, so the name is taken
        // here before opening.
        JvEdit3 = item->text();
        FileListBox1DblClick();
    });
    // clicked, unlike toggled, does not fire on setChecked(). Loading a configuration therefore
    // runs none of these handlers, and readConfig() and New set the page visibility themselves.
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
    connect(JvRadioGroup1, &QButtonGroup::idClicked, this, [this] { JvRadioGroup1Click(); });
    connect(JvEdit2, &QDoubleSpinBox::valueChanged, this, [this] { AOIChanged(); });
    connect(JvEdit4, &QDoubleSpinBox::valueChanged, this, [this] { monoChanged(JvEdit4); });
    connect(JvEdit5, &QDoubleSpinBox::valueChanged, this, [this] { monoChanged(JvEdit5); });
    // A grid is refreshed when its page comes to the front, so it shows the sheet's present
    // contents.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == TabSheet1)
            F1Book2->refresh();
        else if (PageControl1->currentWidget() == TabSheet2)
            F1Book3->refresh();
    });
}

void TFrmMAC::refreshFileList()
{
    // The text is copied before clear() deletes the items, and the selection is later found again
    // by name.
    const QString selected = FileListBox1->currentItem() ? FileListBox1->currentItem()->text() : QString();
    FileListBox1->clear();
    QStringList names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(machineFolder(), ec)) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && !isSaveTemporaryName(entry.path().filename().string()))
            names << qs(entry.path().filename().string());
    }
    names.sort();
    FileListBox1->addItems(names);
    // If the selected file has gone, nothing is reselected, and applyMainMenuRules() then disables
    // Open.
    const QList<QListWidgetItem*> found = FileListBox1->findItems(selected, Qt::MatchExactly);
    if (!selected.isEmpty() && !found.isEmpty())
        FileListBox1->setCurrentItem(found.first());
}

void TFrmMAC::refreshSourceMaterialList()
{
    // The caption takes part in choosing the materials, so callers set Panel9 before calling this.
    const SourceMaterialList list = offeredSourceMaterials(dataFolders(), Panel9->text().toStdString());
    // On a message the earlier list stays in use, because m_materials is cleared only further
    // down.
    if (list.message) {
        showMessageOf(*list.message);
        return;
    }
    m_materials.clear();
    for (const std::string& m : list.materials)
        m_materials << qs(m);
}

void TFrmMAC::showMessageOf(const MachineMessage& message)
{
    const QString text = qs(message.text);
    switch (message.kind) {
    case MachineMessageKind::Information:
        showInformation(text, this);
        break;
    case MachineMessageKind::Warning:
        showWarning(text, this);
        break;
    case MachineMessageKind::Error:
        showError(text, this);
        break;
    }
}

// ---- the model the controls hold -----------------------------------------------------------------

std::optional<std::int32_t> TFrmMAC::lineColor(int row) const
{
    // An empty cell means no colour at all, which is different from black.
    if (sourcesSheet.isEmpty(row, SourceColumn::LineColor))
        return std::nullopt;
    const GridSheet::CellStyle style = sourcesSheet.cellStyle(row, SourceColumn::LineColor);
    // A filled cell without a text colour of its own counts as black.
    const unsigned rgb = style.hasTextColor ? style.textColor : 0;
    // The sheet keeps 0xRRGGBB, the file 0x00BBGGRR.
    return static_cast<std::int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// This is the one place where controls and sheets are read into a model. The blank entry row at
// the end of each sheet is included, and the functions that judge the model count on that.
MachineConfigModel TFrmMAC::currentModel() const
{
    MachineConfigModel model;
    model.name = JvEdit1->text().toStdString();
    model.caption = Panel9->text().toStdString();
    model.crystalMonitor = CheckBox1->isChecked();
    model.opticalMonitor = CheckBox2->isChecked();
    model.medium = ComboBox1->currentText().toStdString();
    model.angleOfIncidence = JvEdit2->value();
    // checkedId() is -1 when no button is checked, which becomes 0, Average.
    model.polarization = std::max(0, JvRadioGroup1->checkedId());
    model.monochromatorMin = JvEdit4->value();
    model.monochromatorMax = JvEdit5->value();
    model.sources.clear();
    // At least one row is read even from an empty sheet. configurationComplete() calls back() on
    // the list and uncommittedEdits() subtracts one from its size, so an empty list would break
    // both.
    for (int r = 1; r <= std::max(1, sourcesSheet.maxRow()); ++r) {
        SourceRowCells row;
        row.name = sourcesSheet.text(r, SourceColumn::Name);
        row.material = sourcesSheet.text(r, SourceColumn::Material);
        row.lineColor = lineColor(r);
        // A cell that holds no number leaves the factor unset rather than 0, so complete() and the
        // comparisons can tell "not entered" from a value.
        double value = 0.0;
        if (sourcesSheet.tryNumber(r, SourceColumn::CrystalFactor, value))
            row.crystalToolingFactor = value;
        if (sourcesSheet.tryNumber(r, SourceColumn::OpticalFactor, value))
            row.opticalToolingFactor = value;
        model.sources.push_back(row);
    }
    model.chips.clear();
    // As with the sources, one row is the minimum, for the same reason.
    for (int r = 1; r <= std::max(1, chipsSheet.maxRow()); ++r)
        model.chips.push_back(
            {chipsSheet.text(r, ChipColumn::Name), chipsSheet.text(r, ChipColumn::Substrate),
             chipsSheet.text(r, ChipColumn::Finish), chipsSheet.text(r, ChipColumn::Measurement)});
    return model;
}

// The inverse of lineColor(): the model's blue-green-red number becomes the sheet's text colour.
void TFrmMAC::setSourceLineColor(int row, std::int32_t bgr)
{
    const unsigned value = static_cast<unsigned>(bgr);
    GridSheet::CellStyle style;
    style.hasTextColor = true;
    // Red and blue change places and green stays: 0x0080FF from the file becomes 0xFF8000 in the
    // sheet.
    style.textColor = ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
    style.bold = true;
    style.pointSize = 48;
    // The large bold dashes act as a sample of the line. The text is also what makes the cell
    // count as filled; without it lineColor() would report no colour.
    sourcesSheet.setText(row, SourceColumn::LineColor, "--");
    sourcesSheet.setCellStyle(row, SourceColumn::LineColor, style);
}

void TFrmMAC::setModelFields(const MachineConfigModel& model)
{
    CheckBox1->setChecked(true); // the crystal monitor cannot be cleared
    CheckBox2->setChecked(model.opticalMonitor);
    // A medium that is not among the substrates gives -1, which leaves the combo box with no
    // selection.
    const int medium = ComboBox1->findText(qs(model.medium));
    ComboBox1->setCurrentIndex(medium);
    // A change of angle runs AOIChanged(), which may set the polarization to Average. Setting the
    // polarization afterwards makes the model's own value stand.
    JvEdit2->setValue(model.angleOfIncidence);
    // The group has buttons 0 to 2 and returns null for other ids, so a stored 7 is taken as 2 and
    // -1 as 0.
    JvRadioGroup1->button(std::clamp(model.polarization, 0, 2))->setChecked(true);
    // The earlier setting is put back instead of plain false, because callers such as readConfig()
    // are themselves in a quiet stretch.
    const bool quiet = MonoEditsQuiet;
    MonoEditsQuiet = true;
    JvEdit5->setValue(model.monochromatorMax);
    JvEdit4->setValue(model.monochromatorMin);
    JvEdit5->setValue(model.monochromatorMax);
    MonoEditsQuiet = quiet;
}

// Replaces everything on show, so callers deal with unsaved edits first. Neither the names nor
// m_snapshot are touched here; that is left to the callers.
void TFrmMAC::loadModel(const MachineConfigModel& model)
{
    // Cell editing ends before the sheets are cleared, so an entry in progress does not land in
    // the new configuration.
    endGridEditing();
    setModelFields(model);
    sourcesSheet.clear();
    sourcesSheet.setMaxRow(static_cast<int>(model.sources.size()));
    for (std::size_t i = 0; i < model.sources.size(); ++i) {
        // Sheet rows count from 1 and the model from 0, so source 0 goes to row 1.
        const int r = static_cast<int>(i) + 1;
        const SourceRowCells& row = model.sources[i];
        sourcesSheet.setText(r, SourceColumn::Name, row.name);
        sourcesSheet.setText(r, SourceColumn::Material, row.material);
        if (row.lineColor)
            setSourceLineColor(r, *row.lineColor);
        // An unset factor leaves its cell blank; writing 0 would turn it into an entered value.
        if (row.crystalToolingFactor)
            sourcesSheet.setNumber(r, SourceColumn::CrystalFactor, *row.crystalToolingFactor);
        if (row.opticalToolingFactor)
            sourcesSheet.setNumber(r, SourceColumn::OpticalFactor, *row.opticalToolingFactor);
    }
    chipsSheet.clear();
    chipsSheet.setMaxRow(static_cast<int>(model.chips.size()));
    for (std::size_t i = 0; i < model.chips.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        const ChipRowCells& row = model.chips[i];
        chipsSheet.setText(r, ChipColumn::Name, row.name);
        chipsSheet.setText(r, ChipColumn::Substrate, row.substrate);
        chipsSheet.setText(r, ChipColumn::Finish, row.finish);
        chipsSheet.setText(r, ChipColumn::Measurement, row.measurement);
    }
    sourcesSheet.setActiveCell(1, 1);
    chipsSheet.setActiveCell(1, 1);
    // The sheets were filled directly, so the views have to be told to draw them again.
    F1Book2->refresh();
    F1Book3->refresh();
}

// Starts from what the controls hold, lets initializeMachineConfig() turn it into a new
// configuration, and loads the result. The name and the caption are left to the caller.
void TFrmMAC::initializeConfig()
{
    MachineConfigModel model = currentModel();
    // The lambda only converts the substrate names to standard strings; with no substrates an
    // empty list is passed.
    initializeMachineConfig(
        model, m_snapshot, m_substrates.isEmpty() ? std::vector<std::string>{} : [&] {
            std::vector<std::string> media;
            for (const QString& s : m_substrates)
                media.push_back(s.toStdString());
            return media;
        }());
    const bool quiet = MonoEditsQuiet;
    MonoEditsQuiet = true;
    loadModel(model);
    MonoEditsQuiet = quiet;
    // From here on the other commands take a configuration to be open.
    PageControl1->show();
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet3), true);
    PageControl1->setCurrentWidget(TabSheet3);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet4), false);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), false);
    JvEdit6->clear();
}

bool TFrmMAC::machineFolderReachable() const
{
    // With an error code, a folder that cannot be reached gives false instead of an exception.
    std::error_code ec;
    return fs::is_directory(machineFolder(), ec);
}

// True means the named configuration is now on show. Unsaved edits are not asked about here, so
// callers settle them first.
bool TFrmMAC::readConfig(const QString& name)
{
    if (name.isEmpty())
        return false;
    std::vector<std::string> media;
    for (const QString& s : m_substrates)
        media.push_back(s.toStdString());
    // The reading works on copies. If it fails, the controls and m_snapshot still belong together
    // and the configuration on show stays open.
    MachineConfigModel model = currentModel();
    MachineConfigSnapshot snapshot = m_snapshot;
    const MachineReadResult result =
        readMachineConfig(name.toStdString(), model, snapshot, dataFolders(), media);
    if (!result.read) {
        // A failed read may come without a message, and then it stays silent.
        if (result.message)
            showMessageOf(*result.message);
        return false;
    }
    m_snapshot = snapshot;
    const bool quiet = MonoEditsQuiet;
    MonoEditsQuiet = true;
    loadModel(model);
    MonoEditsQuiet = quiet;
    // The names change only after a successful read, and before refreshSourceMaterialList(), which
    // uses the caption.
    Panel9->setText(name);
    JvEdit1->setText(name);
    PageControl1->show();
    // The Optical Monitor and Options pages follow the check box. loadModel() has set it without a
    // click, so CheckBox2Click() has not run.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), CheckBox2->isChecked());
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet3), CheckBox2->isChecked());
    // A summary of the previous configuration would no longer fit, so its page is put away until
    // one is built again.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), false);
    refreshSourceMaterialList();
    resetImagesTab();
    LowerBar->setFocus();
    return true;
}

// Writes without asking about an existing file; callers go through askOverwrite() first. False
// means nothing was saved and the caption is unchanged.
bool TFrmMAC::saveConfig()
{
    // Cell editing has to end before the sheets are read, so that the entry in progress is part of
    // the model.
    endGridEditing();
    MachineConfigModel model = currentModel();
    MachineSaveResult result;
    try {
        result = saveMachineConfig(model, m_snapshot, dataFolders());
    } catch (const StratavueError& error) {
        showError(qs(error.what()), this);
        return false;
    }
    // A message and success are separate: a save that worked may still have something to tell.
    if (result.message)
        showMessageOf(*result.message);
    if (!result.saved)
        return false;
    // The configuration on show now goes by the name it was saved under, and the list is read
    // again to include it.
    Panel9->setText(qs(model.name));
    refreshFileList();
    if (result.imageFolderCreated)
        resetImagesTab();
    return true;
}

bool TFrmMAC::configurationComplete() const
{
    // Each sheet must end in a blank entry row with complete rows above it. Two sources make three
    // rows and pass; a single row means there is no finished source.
    const MachineConfigModel model = currentModel();
    if (model.sources.size() < 2)
        return false;
    for (std::size_t r = 0; r + 1 < model.sources.size(); ++r)
        if (!model.sources[r].complete())
            return false;
    // A line colour alone is allowed in the last source row, so having something filled is not
    // enough to fail; one of the four other cells must be filled too.
    if (model.sources.back().anyFilled() &&
        (!model.sources.back().name.empty() || !model.sources.back().material.empty() ||
         model.sources.back().crystalToolingFactor || model.sources.back().opticalToolingFactor))
        return false;
    // Without the optical monitor no chip is required, yet a half-filled chip row still counts as
    // incomplete below.
    if (model.chips.size() < 2 && model.opticalMonitor)
        return false;
    for (std::size_t r = 0; r + 1 < model.chips.size(); ++r)
        if (!model.chips[r].complete())
            return false;
    return !model.chips.back().anyFilled();
}

bool TFrmMAC::uncommittedEdits() const
{
    // Typed or picked cells that differ from the configuration as last read, saved or initialised;
    // a line colour alone (the new first row's default) is no edit.
    const MachineConfigModel model = currentModel();
    // Only the two grids are compared here, not the medium, angle, polarization or monochromator
    // range.
    const auto& s = m_snapshot;
    for (std::size_t r = 0; r < model.sources.size(); ++r) {
        const SourceRowCells& c = model.sources[r];
        // Within the snapshot's rows, empty cells are compared as their defaults: the empty-line
        // colour and 0.0. Rows beyond it count as edits once something other than a colour is
        // entered.
        if (r < s.sources.size()) {
            const MachineSource& k = s.sources[r];
            if (c.name != k.name || c.material != k.material ||
                c.lineColor.value_or(kEmptySourceLineColor) != k.lineColor ||
                c.crystalToolingFactor.value_or(0.0) != k.crystalToolingFactor ||
                c.opticalToolingFactor.value_or(0.0) != k.opticalToolingFactor)
                return true;
        } else if (!c.name.empty() || !c.material.empty() || c.crystalToolingFactor ||
                   c.opticalToolingFactor) {
            return true;
        }
    }
    for (std::size_t r = 0; r < model.chips.size(); ++r) {
        const ChipRowCells& c = model.chips[r];
        if (r < s.chips.size()) {
            const MachineChip& k = s.chips[r];
            if (c.name != k.name || c.substrate != k.substrate || c.finish != k.finish ||
                c.measurement != k.measurement)
                return true;
        } else if (c.anyFilled()) {
            return true;
        }
    }
    // The blank entry row is taken off before comparing, so deleted rows are noticed: with three
    // stored sources, a sheet of two sources and the blank row gives 2 < 3.
    return model.sources.size() - 1 < s.sources.size() || model.chips.size() - 1 < s.chips.size();
}

// An empty result means no such file exists and nothing was asked. Callers must keep that apart
// from the answer No, since it allows saving straight away.
std::optional<MessageAnswer> TFrmMAC::askOverwrite(const QString& name) const
{
    std::error_code ec;
    if (!fs::exists(machineFolder() / name.toStdString(), ec))
        return std::nullopt;
    return showMessage(QStringLiteral("The machine configuration ' ") + name +
                           QStringLiteral(" ' already exists. Do you want to overwrite it ?"),
                       MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes,
                       const_cast<TFrmMAC*>(this));
}

// The read-only state also tells New and the typing handler whether the name in the field was
// meant for a new configuration.
void TFrmMAC::setNameEditable(bool editable)
{
    JvEdit1->setReadOnly(!editable);
}

// ---- commands --------------------------------------------------------------------------------------

namespace {
const QString kNoMachineFolder = QStringLiteral("Cannot find the ' MACDAT ' directory");

QString discardQuestion(const QString& name)
{
    return QStringLiteral("The machine configuration ' ") + name +
           QStringLiteral(" ' is incomplete and cannot be saved. Do you want to discard your changes?");
}
} // namespace

void TFrmMAC::ToolButton18Click()
{
    setNameEditable(false);
    MonoEditsQuiet = true;
    // The chosen name is set aside, because row changes in the list can rewrite JvEdit3 while the
    // questions and saves below run.
    Panel12 = JvEdit3;
    bool showSources = true;
    if (PageControl1->isHidden()) {
        readConfig(Panel12);
    } else {
        // The field gets the open configuration's name back, so that questions and a save refer to
        // that one and not to other text in the field.
        JvEdit1->setText(Panel9->text());
        // The answer is kept in a member, so one from an earlier command has to be cleared before
        // it is tested below.
        MachineDialogAnswer = 0;
        endGridEditing();
        if (!configurationComplete()) {
            // Incomplete edits are not thrown away without asking.
            if (!uncommittedEdits() ||
                showMessage(discardQuestion(JvEdit1->text()), MessageIcon::Warning, MessageButtons::YesNo,
                            MessageAnswer::No, this) == MessageAnswer::Yes)
                readConfig(Panel12);
        } else {
            const MachineConfigModel model = currentModel();
            // A complete configuration is offered for saving only if it differs from the snapshot;
            // otherwise the chosen one is read straight away.
            if (machineConfigChanged(model, m_snapshot))
                MachineDialogAnswer = static_cast<int>(
                    askQuestion(qs(machineSaveQuestion(model.name)), MessageButtons::YesNoCancel, this));
            if (MachineDialogAnswer == static_cast<int>(MessageAnswer::Yes)) {
                // After the answer Yes the page in front is left as it is, instead of going to
                // Sources.
                showSources = false;
                if (!machineFolderReachable()) {
                    showWarning(kNoMachineFolder, this);
                } else if (const std::optional<MessageAnswer> overwrite = askOverwrite(JvEdit1->text())) {
                    // Both Yes and No go on to the chosen configuration, No without writing the
                    // old one. Cancel does neither and the open one stays.
                    if (*overwrite == MessageAnswer::Yes) {
                        saveConfig();
                        readConfig(Panel12);
                    } else if (*overwrite == MessageAnswer::No) {
                        readConfig(Panel12);
                    }
                } else {
                    saveConfig();
                    readConfig(Panel12);
                }
            } else if (MachineDialogAnswer != static_cast<int>(MessageAnswer::Cancel)) {
                readConfig(Panel12);
            }
        }
    }
    if (showSources && PageControl1->isVisible())
        PageControl1->setCurrentWidget(TabSheet1);
    RichViewEdit1->moveCursor(QTextCursor::Start);
    MonoEditsQuiet = false;
}

void TFrmMAC::FileListBox1DblClick()
{
    ToolButton18Click();
}

void TFrmMAC::ToolButton31Click()
{
    // A name typed before New, while nothing is open, names the new configuration, unless a
    // configuration of that name exists already.
    QString typedName;
    // Hidden pages are the sign that nothing is open, so this is tested before initializeConfig()
    // shows them. The name is kept aside because the field is filled again further down.
    // MC_FilesFolder is joined to it directly and so has to end in a separator.
    if (PageControl1->isHidden() && !JvEdit1->isReadOnly() && !JvEdit1->text().isEmpty() &&
        !std::filesystem::exists(dataFolders().MC_FilesFolder + JvEdit1->text().toStdString()))
        typedName = JvEdit1->text();
    if (PageControl1->isVisible()) {
        MachineDialogAnswer = 0;
        endGridEditing();
        const MachineConfigModel model = currentModel();
        // The save question comes only when this check raises no message and the data differ from
        // the snapshot.
        if (auto invalid = checkMachineDataValidity(model);
            invalid && (model.crystalMonitor || model.opticalMonitor))
            showMessageOf(*invalid);
        else if (machineConfigChanged(model, m_snapshot))
            MachineDialogAnswer = static_cast<int>(
                askQuestion(qs(machineSaveQuestion(model.name)), MessageButtons::YesNoCancel, this));
        if (MachineDialogAnswer == static_cast<int>(MessageAnswer::Cancel))
            return;
        if (MachineDialogAnswer == static_cast<int>(MessageAnswer::Yes)) {
            if (!machineFolderReachable()) {
                showWarning(kNoMachineFolder, this);
                return;
            }
            const std::optional<MessageAnswer> overwrite = askOverwrite(JvEdit1->text());
            // An empty optional equals no answer, so a name without a file passes this test and is
            // saved below. With No, the new configuration starts without saving the old one.
            if (overwrite == MessageAnswer::Cancel)
                return;
            if (!overwrite || *overwrite == MessageAnswer::Yes)
                saveConfig();
        }
    }
    setNameEditable(true);
    MonoEditsQuiet = true;
    initializeConfig();
    MonoEditsQuiet = false;
    // The default name is the one ToolButton20Click() refuses to save under, so the user has to
    // choose another.
    const QString name = typedName.isEmpty() ? QString::fromLatin1(kNewMachineName) : typedName;
    JvEdit1->setText(name);
    Panel9->setText(name);
    // initializeConfig() has shown Options regardless of the check box, so both optical pages are
    // matched to it again.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), CheckBox2->isChecked());
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet3), CheckBox2->isChecked());
    PageControl1->setCurrentWidget(TabSheet1);
    refreshSourceMaterialList();
    // With the selection and the remembered name gone, Open needs a fresh choice from the list.
    FileListBox1->setCurrentRow(-1);
    FileListBox1->clearSelection();
    JvEdit3.clear();
    LowerBar->setFocus();
}

void TFrmMAC::ToolButton20Click()
{
    endGridEditing();
    if (!machineFolderReachable()) {
        showWarning(kNoMachineFolder, this);
        return;
    }
    const QString name = JvEdit1->text();
    // Every new configuration without a typed name starts out with this one, so it is never
    // written as a file.
    if (name == QString::fromLatin1(kNewMachineName)) {
        showWarning(QStringLiteral(
                        "Cannot save the file as ' New_Machine_Data '. Please choose a different file name."),
                    this);
        return;
    }
    const std::optional<MessageAnswer> overwrite = askOverwrite(name);
    if (!overwrite) {
        // The name is locked once the file is written; after a failed save it can still be changed
        // and tried again.
        if (saveConfig())
            setNameEditable(false);
        return;
    }
    MachineDialogAnswer = static_cast<int>(*overwrite);
    // Both No and Cancel end the command without writing, and lock the name.
    if (*overwrite != MessageAnswer::Yes) {
        setNameEditable(false);
        return;
    }
    MachineDialogState& dialogs = machineDialogState();
    // The run sheets that use this machine are collected at the moment of asking and named in the
    // warning, since overwriting affects them as well.
    TFrmMsg2::instance().warnRunSheets(name, [&] {
        QStringList sheets;
        for (const std::string& s : runSheetsUsingMachine(dataFolders(), name.toStdString()))
            sheets << qs(s);
        return sheets;
    }());
    // `dialogs` refers to the shared state, so it shows an answer given during the warning. A
    // refusal is set back to 1 so that it does not block the next save too.
    if (dialogs.MachineSaveAnswer == -1 || dialogs.MachineSaveAnswer == 0) {
        dialogs.MachineSaveAnswer = 1;
        update();
        return;
    }
    update();
    if (saveConfig())
        setNameEditable(false);
}

void TFrmMAC::ToolButton22Click()
{
    const QString name = JvEdit1->text();
    std::error_code ec;
    // An empty name would make the path the machine folder itself; testing for a regular file also
    // rules out folders.
    if (name.isEmpty() || !fs::is_regular_file(machineFolder() / name.toStdString(), ec)) {
        showInformation(QStringLiteral("The Machine configuration file ' ") + name +
                            QStringLiteral(" ' does not exist. Operation canceled."),
                        this);
        return;
    }
    const MessageAnswer answer =
        showMessage(QStringLiteral("You are about to delete the Machine Configutation ' ") + name +
                        QStringLiteral(" ' from the Machine Library. \n\nDo you still want to delete it?"),
                    MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes, this);
    MachineDeleteAnswer = static_cast<int>(answer);
    if (answer != MessageAnswer::Yes)
        return;
    // The name reaches the deletion window through the shared state, so it has to be there before
    // showForDeletion().
    machineDialogState().MachineToDelete = name;
    TFrmMsg4::instance().showForDeletion();
    // The configuration is closed as well: no name, no caption and hidden pages, while the list is
    // read again from the folder.
    JvEdit1->clear();
    Panel9->clear();
    refreshFileList();
    PageControl1->hide();
    hidePicture();
}

// True lets the window close. With no configuration open there is nothing to ask.
bool TFrmMAC::FormCloseQuery()
{
    if (PageControl1->isHidden())
        return true;
    // As in Open, the caption decides which name the questions and the save use.
    JvEdit1->setText(Panel9->text());
    MachineDialogAnswer = 0;
    endGridEditing();
    if (!configurationComplete()) {
        // Incomplete edits are lost on closing: ask first; No keeps the window.
        return !uncommittedEdits() ||
               showMessage(discardQuestion(JvEdit1->text()), MessageIcon::Warning, MessageButtons::YesNo,
                           MessageAnswer::No, this) == MessageAnswer::Yes;
    }
    const MachineConfigModel model = currentModel();
    // A complete and unchanged configuration closes without a question.
    if (!machineConfigChanged(model, m_snapshot))
        return true;
    MachineDialogAnswer =
        static_cast<int>(askQuestion(qs(machineSaveQuestion(model.name)), MessageButtons::YesNoCancel, this));
    if (MachineDialogAnswer == static_cast<int>(MessageAnswer::Cancel))
        return false;
    if (MachineDialogAnswer != static_cast<int>(MessageAnswer::Yes))
        return true;
    if (!machineFolderReachable()) {
        // Nothing was saved: the window and its edits stay.
        showWarning(kNoMachineFolder, this);
        return false;
    }
    const QString name = JvEdit1->text();
    const std::optional<MessageAnswer> overwrite = askOverwrite(name);
    // A new file needs no overwrite question. The result is passed on, so a failed save keeps the
    // window and its edits.
    if (!overwrite)
        return saveConfig();
    if (*overwrite == MessageAnswer::Cancel)
        return false;
    // No closes without writing, while Cancel above keeps the window.
    if (*overwrite == MessageAnswer::No)
        return true;
    MachineDialogState& dialogs = machineDialogState();
    QStringList sheets;
    for (const std::string& s : runSheetsUsingMachine(dataFolders(), name.toStdString()))
        sheets << qs(s);
    TFrmMsg2::instance().warnRunSheets(name, sheets);
    // Refusing at the run sheet warning gives up the save but still closes the window; the shared
    // answer is reset for next time.
    if (dialogs.MachineSaveAnswer == -1 || dialogs.MachineSaveAnswer == 0) {
        dialogs.MachineSaveAnswer = 1;
        return true;
    }
    return saveConfig();
}

void TFrmMAC::FormClose()
{
    // Releases the shared actions as the destructor does, since a closed window need not be
    // destroyed at once.
    if (RichTextActions::instance().editor() == RichViewEdit1)
        RichTextActions::instance().BindEditorActions(nullptr);
}

void TFrmMAC::FormActivate()
{
    // Another window may have bound its own editor in the meantime, and files may have come or
    // gone, so both are brought up to date.
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    refreshFileList();
}

void TFrmMAC::FormDeactivate()
{
    update();
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

void TFrmMAC::HelpMACClick()
{
    showHelpTopic(kHelpContext);
}

// ---- summary ---------------------------------------------------------------------------------------

void TFrmMAC::JvXPB1Click()
{
    // The page is shown from the callback, when the summary is in the editor. The tab has to be
    // visible before it can become the current one.
    BuildMachineSummary([this] {
        PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), true);
        PageControl1->setCurrentWidget(TabSheet6);
    });
}

// With the summary page in front, the action gets it as it stands, including the user's changes.
// From any other page the summary is built anew and the page in front stays.
void TFrmMAC::withMachineSummary(const std::function<void()>& action)
{
    if (PageControl1->currentWidget() == TabSheet6)
        action();
    else
        BuildMachineSummary(action);
}

void TFrmMAC::ToolButton1Click()
{
    withMachineSummary([this] {
        RichTextActions& actions = RichTextActions::instance();
        // Saving, previewing and printing share one actions object, so each binds this editor
        // first.
        actions.BindEditorActions(RichViewEdit1);
        actions.saveAs(*RichViewEdit1, QStringLiteral("Save Machine Summary As"), qs(dataFolders().SummaryFolder),
                       true);
    });
}

void TFrmMAC::ToolButton2Click()
{
    withMachineSummary([this] {
        update();
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().printPreview(this);
        update();
    });
}

void TFrmMAC::ToolButton3Click()
{
    withMachineSummary([this] {
        update();
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().print(this);
        update();
    });
}

void TFrmMAC::ToolButton10Click()
{
    // A hidden Summary page means there is nothing to delete. Otherwise the text goes to the
    // clipboard through the cut and the page is hidden; in both cases Sources comes to the front.
    if (PageControl1->isTabVisible(PageControl1->indexOf(TabSheet6))) {
        RichViewEdit1->selectAll();
        RichViewEdit1->cut();
        PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), false);
    }
    PageControl1->setCurrentWidget(TabSheet1);
    F1Book2->refresh();
}

// ---- options ---------------------------------------------------------------------------------------

void TFrmMAC::CheckBox1Click()
{
    // By the time clicked arrives the box has already changed, so clearing it is simply undone.
    if (!CheckBox1->isChecked())
        CheckBox1->setChecked(true);
}

void TFrmMAC::CheckBox2Click()
{
    const bool shown = CheckBox2->isChecked();
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), shown);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet3), shown);
    // A summary built before the change is put away; the Summary button builds a new one.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), false);
}

void TFrmMAC::JvRadioGroup1Click()
{
    // At normal incidence S and P polarization coincide, so Average is the one mode accepted at 0
    // degrees: choosing P at 0.0 jumps back, at 0.1 it stays. setChecked() sends no idClicked, so
    // this does not call itself.
    if (JvEdit2->value() == 0.0 && JvRadioGroup1->checkedId() != 0)
        JvRadioGroup1->button(0)->setChecked(true);
}

// Setting the angle back to 0 has to drop S or P just as choosing them there would.
void TFrmMAC::AOIChanged()
{
    JvRadioGroup1Click();
}

// Keeps the minimum below the maximum. A valid pair is remembered, and an invalid entry returns
// the edited box to its last remembered value. With 400 and 900, a minimum of 950 goes back to
// 400; an equal value of 900 is refused too.
void TFrmMAC::monoChanged(QDoubleSpinBox* edited)
{
    if (MonoEditsQuiet)
        return;
    if (JvEdit4->value() < JvEdit5->value()) {
        m_monoMinOnEntry = JvEdit4->value();
        m_monoMaxOnEntry = JvEdit5->value();
        return;
    }
    // Putting the value back emits valueChanged again, and quiet stops that second call at the
    // top.
    MonoEditsQuiet = true;
    edited->setValue(edited == JvEdit4 ? m_monoMinOnEntry : m_monoMaxOnEntry);
    MonoEditsQuiet = false;
}

bool TFrmMAC::eventFilter(QObject* watched, QEvent* event)
{
    // Loading sets the range quietly, so monoChanged() has not remembered it. Noting the pair on
    // focus makes the first bad entry fall back to the loaded values and not to older ones.
    if ((watched == JvEdit4 || watched == JvEdit5) && event->type() == QEvent::FocusIn) {
        m_monoMinOnEntry = JvEdit4->value();
        m_monoMaxOnEntry = JvEdit5->value();
    }
    if ((watched == F1Book2 || watched == F1Book3) && event->type() == QEvent::KeyRelease) {
        watched == F1Book2 ? F1Book2KeyUp() : F1Book3KeyUp();
    }
    // Leaving the grid runs the same handler as releasing a key, so an entry that ends with a
    // mouse click elsewhere is handled too.
    if ((watched == F1Book2 || watched == F1Book3) && event->type() == QEvent::FocusOut) {
        watched == F1Book2 ? F1Book2KeyUp() : F1Book3KeyUp();
    }
    // No event is swallowed here; the controls still receive what was watched.
    return MdiChild::eventFilter(watched, event);
}

// ---- the main window's timer -----------------------------------------------------------------------

void TFrmMAC::applyMainMenuRules(MainMenuItems& menus)
{
    // 22 pixels a row plus 65: three rows give 131. Eight rows give 241, the same as the cap, so
    // the height does not jump when the ninth row comes and scrolling takes over.
    const auto panelHeight = [](int maxRow) { return maxRow > 8 ? 241 : maxRow * 22 + 65; };
    Panel3->setFixedHeight(panelHeight(sourcesSheet.maxRow()));
    Panel4->setFixedHeight(panelHeight(chipsSheet.maxRow()));
    // Up to eight rows fit into the panel, so a view scrolled down earlier is moved back to the
    // top.
    if (sourcesSheet.maxRow() < 9)
        F1Book2->scrollToTop();
    if (chipsSheet.maxRow() < 9)
        F1Book3->scrollToTop();

    const bool named = !JvEdit1->text().isEmpty();
    ToolButton22->setEnabled(named);
    QPalette palette = JvEdit1->palette();
    palette.setColor(QPalette::Base, named ? QColor(0x00, 0xFF, 0x00) : QColor(Qt::white));
    JvEdit1->setPalette(palette);
    // Save needs a name and the first source row's columns 1, 2, 4 and 5. This is a quick test for
    // the button, not the full check of configurationComplete().
    ToolButton20->setEnabled(named && !sourcesSheet.isEmpty(1, 1) && !sourcesSheet.isEmpty(1, 2) &&
                             !sourcesSheet.isEmpty(1, 4) && !sourcesSheet.isEmpty(1, 5));
    JvXPB1->setEnabled(!Panel9->text().isEmpty() && PageControl1->currentWidget() != TabSheet6);
    ToolButton18->setEnabled(FileListBox1->currentItem() != nullptr &&
                             FileListBox1->currentItem()->isSelected());
    // These stay available from any page of an open configuration, because withMachineSummary()
    // builds the summary when needed.
    for (QAction* item : {ToolButton1, ToolButton2, ToolButton3})
        item->setEnabled(!PageControl1->isHidden());
    // The editing tools work on the text in RichViewEdit1, so they need its page in front.
    const bool summaryActive = !PageControl1->isHidden() && PageControl1->currentWidget() == TabSheet6;
    for (QAction* item : {ToolButton5, ToolButton6, ToolButton7, ToolButton10, ToolButton11})
        item->setEnabled(summaryActive);
    // isHidden() looks at the picture's own flag, so a picture on a page that is not in front
    // still counts as shown.
    const bool pictureShown = !Image1->isHidden();
    JvXPB3->setEnabled(pictureShown);
    JvXPB6->setEnabled(pictureShown);
    UpDown->setEnabled(JvGHP1->text() != QStringLiteral(" ") && JvGHP1->text() != QStringLiteral("0 of 0"));

    // The main menu's printing follows the summary's Print Preview button.
    const bool printable = ToolButton2->isEnabled();
    // ToolButton2 was set a few steps above, so this must stay after it. Each menu entry may be
    // null and is then skipped.
    for (QAction* item : {menus.PageSetup, menus.PrintPreview, menus.Print1})
        if (item != nullptr)
            item->setVisible(printable);
    for (QAction* item : {menus.Save, menus.SaveAs, menus.SaveReportAs, menus.Export1, menus.DES_Spectrum,
                          menus.MASU_Data, menus.MASU_Data_CSV, menus.FileManager1})
        if (item != nullptr)
            item->setVisible(false);
    // A menu's entry in the menu bar is hidden through its menuAction(); the visibility of the
    // QMenu itself concerns the opened popup.
    for (QMenu* menu : {menus.Edit_D, menus.Analysis_P})
        if (menu != nullptr)
            menu->menuAction()->setVisible(false);
    for (QMenu* menu : menus.richTextMenus())
        if (menu != nullptr)
            menu->menuAction()->setVisible(false);
}

void registerMachineManager(ChildRegistry& registry, std::function<QSize()> windowSize)
{
    // The size is asked for each time a window is created, not at registration, so it follows the
    // state at that moment. Without a size function the window is 742 x 460.
    registry.setFactory(ChildKind::MachineManager,
                        [windowSize] { return new TFrmMAC(windowSize ? windowSize() : QSize(742, 460)); });
}
