/*
 * Lists the material and substrate folders in two read-only sheets, with n and k evaluated at one
 * chosen wavelength, and collects copies of these lists in an editable rich-text summary.
 * buildLists() reads every file of both folders through one reused model when the window is built,
 * when it is activated from outside its own dialogs and when the wavelength changes; failures are
 * gathered and shown in one message afterwards. Appending merges the current list into a report
 * template, and the Summary tab appears once that has worked. The program keeps one such window:
 * closing it discards the summary but only hides the window.
 */
#include "materials/TFrmMSlist.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "materials/MaterialReports.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/HelpViewer.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/SummaryAppends.h"
#include "ui/TemplateReport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

const QString kSupportEnding = QStringLiteral(". Please contact the customer support at Ulmar Vurazo.");
const QString kCaption = QStringLiteral("Material and Substrate Library");
// A short or empty library is still drawn with this many banded rows.
constexpr int kMinimumRows = 15;
constexpr int kColumns = 7;

// A colour value 0x00BBGGRR as the sheet's 0xRRGGBB.
unsigned toRgb(int colour)
{
    // Swaps the outer two bytes and keeps the middle one: 0x00112233 becomes 0x332211. The masks
    // also drop anything in the top byte.
    const auto c = static_cast<unsigned>(colour);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The file names of a library folder in name order; none when the folder cannot be listed.
std::vector<std::string> libraryFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads keep a missing folder from throwing: the loop then ends at once
    // with no names. An error while stepping on ends the listing with the names found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !isSaveTemporaryName(it->path().filename().string()))
            names.push_back(it->path().filename().string());
    // Directory iteration has no defined order. The sort compares bytes, so capital letters come
    // before small ones.
    std::sort(names.begin(), names.end());
    return names;
}

// Draws the border colour of a cell's style around the cell.
class BorderDelegate : public QStyledItemDelegate
{
public:
    BorderDelegate(GridSheet& sheet, QObject* parent) : QStyledItemDelegate(parent), m_sheet(sheet) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base class paints the cell first; the border would otherwise be covered by the
        // cell's fill.
        QStyledItemDelegate::paint(painter, option, index);
        // Model indexes count from 0, sheet cells from 1.
        const GridSheet::CellStyle style = m_sheet.cellStyle(index.row() + 1, index.column() + 1);
        if (!style.hasBorderColor)
            return;
        painter->save();
        painter->setPen(QColor(QRgb(style.borderColor)));
        // With a one pixel pen drawRect() covers one pixel more than the rectangle's width and
        // height, so the rectangle is reduced to keep the right and bottom edges inside the cell.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }

private:
    // Read at each paint, so a new cell style shows at the next repaint without telling the
    // delegate. The sheet must exist as long as cells are being painted.
    GridSheet& m_sheet;
};

// Holds the program's one library window. The QPointer turns null when the window is destroyed,
// for instance together with its owner, so the next call makes a new one instead of using a dead
// pointer.
QPointer<TFrmMSlist>& theWindow()
{
    static QPointer<TFrmMSlist> window;
    return window;
}

} // namespace

TFrmMSlist::TFrmMSlist(LibrarySummaryColours colours, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_colours(colours)
{
    setWindowTitle(kCaption);
    setFixedSize(700, 529);
    // The order matters: buildLists() reads the wavelength editor and refreshes both views, and
    // setEditingButtons() touches the toolbar and table buttons, all of which buildWindow()
    // creates.
    buildWindow();
    buildLists();
    setEditingButtons(false);
    // Save and the two print buttons depend on a summary existing, not on the page in front, so
    // they are handled apart from setEditingButtons().
    for (QAction* a : {ToolButton1, ToolButton2, ToolButton3})
        a->setEnabled(false);
}

void TFrmMSlist::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    ToolBar1 = new QToolBar(this);
    ToolButton1 = ToolBar1->addAction(QStringLiteral("Save"));
    ToolButton1->setToolTip(QStringLiteral("Save Summary"));
    ToolButton2 = ToolBar1->addAction(QStringLiteral("Print Preview"));
    ToolButton3 = ToolBar1->addAction(QStringLiteral("Print"));
    ToolButton10 = ToolBar1->addAction(QStringLiteral("Delete Summary"));
    ToolBar1->addSeparator();

    RichTextActions& actions = RichTextActions::instance();
    using C = RichTextActions::Command;
    // Adds a toolbar button that only opens a menu of shared editor commands. InstantPopup opens
    // the menu on a plain click, since the button's own action does nothing. The callback given to
    // the menu binds this window's editor.
    const auto dropDown = [&](const QString& caption, std::initializer_list<C> commands) {
        QAction* button = ToolBar1->addAction(caption);
        button->setMenu(actions.createCommandMenu(this, commands, [this] { bindEditor(); }));
        if (auto* tool = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(button)))
            tool->setPopupMode(QToolButton::InstantPopup);
        return button;
    };
    EditButton =
        dropDown(QStringLiteral("Edit"), {C::Undo, C::Redo, C::Cut, C::Copy, C::Paste, C::PastePlainText,
                                          C::SelectAll, C::Find, C::FindNext, C::Replace});
    FormatButton = dropDown(QStringLiteral("Format"),
                            {C::Font, C::Bold, C::Italic, C::Underline, C::Subscript, C::Superscript,
                             C::TextColour, C::TextBackColour, C::Paragraph, C::AlignLeft, C::AlignCentre,
                             C::AlignRight, C::AlignJustify, C::Bullets, C::Numbering, C::TableProperties});
    ToolButton6 = ToolBar1->addAction(QStringLiteral("Select Cell"));
    ToolButton7 = ToolBar1->addAction(QStringLiteral("Fill Color"));
    ToolBar1->addSeparator();
    // The table buttons are this window's own: they bind the summary, then run the shared action.
    const std::pair<const char*, C> tableCommands[] = {
        {"Insert Table", C::InsertTable},       {"Row Above", C::InsertRowAbove},
        {"Row Below", C::InsertRowBelow},       {"Column Left", C::InsertColumnLeft},
        {"Column Right", C::InsertColumnRight}, {"Delete Rows", C::DeleteRows},
        {"Delete Columns", C::DeleteColumns},   {"Merge Cells", C::MergeCells}};
    // This is a plain tool button and not a toolbar action, so setEditingButtons() has to enable
    // it separately from the actions in its menu.
    tableMenuButton = new QToolButton(ToolBar1);
    tableMenuButton->setText(QStringLiteral("Table"));
    tableMenuButton->setPopupMode(QToolButton::InstantPopup);
    auto* tableMenu = new QMenu(tableMenuButton);
    for (const auto& [caption, command] : tableCommands) {
        QAction* a = tableMenu->addAction(QString::fromLatin1(caption));
        // The command is copied into the lambda under its own name because a structured binding
        // cannot be captured directly before C++20.
        connect(a, &QAction::triggered, this, [this, command = command] {
            bindEditor();
            RichTextActions::instance().action(command)->trigger();
        });
        tableButtons.push_back(a);
    }
    tableMenuButton->setMenu(tableMenu);
    ToolBar1->addWidget(tableMenuButton);
    ToolBar1->addSeparator();
    HelpLib = ToolBar1->addAction(QStringLiteral("Help"));
    layout->addWidget(ToolBar1);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Wavelength [nm]"), this));
    JvEdit1 = new QDoubleSpinBox(this);
    JvEdit1->setLocale(QLocale::c());
    JvEdit1->setRange(1, 999999);
    JvEdit1->setDecimals(2);
    JvEdit1->setAlignment(Qt::AlignCenter);
    JvEdit1->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Each committed value rereads both folders, so typing 633 must not start a rebuild for 6 and
    // for 63.
    JvEdit1->setKeyboardTracking(false); // Enter or leaving the edit commits the value
    JvEdit1->setValue(520);
    JvEdit1->setFixedWidth(100);
    top->addWidget(JvEdit1);
    top->addSpacing(12);
    Panel4 = new QLabel(QStringLiteral("Material Library"), this);
    Panel4->setFrameShape(QFrame::Panel);
    Panel4->setFrameShadow(QFrame::Sunken);
    Panel4->setAlignment(Qt::AlignCenter);
    QFont bold = Panel4->font();
    bold.setBold(true);
    Panel4->setFont(bold);
    top->addWidget(Panel4, 1);
    JvXPB2 = new QPushButton(QStringLiteral("Append to Summary"), this);
    JvXPB1 = new QPushButton(QStringLiteral("Exit"), this);
    top->addWidget(JvXPB2);
    top->addWidget(JvXPB1);
    layout->addLayout(top);

    PageControl1 = new QTabWidget(this);
    F1Book1View = buildListView(F1Book1, "Material");
    F1Book2View = buildListView(F1Book2, "Substrate");
    // The order of the addTab() calls must match the page constants such as MaterialPage and
    // SummaryPage, which are used as tab indexes throughout.
    PageControl1->addTab(F1Book1View, QStringLiteral("Material"));
    PageControl1->addTab(F1Book2View, QStringLiteral("Substrate"));
    RichViewEdit1 = new QTextEdit(PageControl1);
    RichTextActions::attachEditorHandlers(*RichViewEdit1);
    PageControl1->addTab(RichViewEdit1, QStringLiteral("Summary"));
    RichViewEdit2 = new QTextEdit(PageControl1);
    PageControl1->addTab(RichViewEdit2, QStringLiteral("Hidden"));
    // Takes references to both editors, so it is made after them. As a member it is destroyed
    // before the base class deletes the child editors.
    m_summaries = std::make_unique<SummaryAppends>(*RichViewEdit1, *RichViewEdit2);
    PageControl1->setTabVisible(SummaryPage, false);
    PageControl1->setTabVisible(HiddenPage, false);
    layout->addWidget(PageControl1, 1);

    // Connected last, so that setting the start wavelength and adding the first tab run no
    // handler; the constructor fills the lists itself.
    connect(ToolButton1, &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(ToolButton2, &QAction::triggered, this, [this] { ToolButton2Click(); });
    connect(ToolButton3, &QAction::triggered, this, [this] { ToolButton3Click(); });
    connect(ToolButton10, &QAction::triggered, this, [this] { ToolButton10Click(); });
    connect(ToolButton6, &QAction::triggered, this, [this] { ToolButton6Click(); });
    connect(ToolButton7, &QAction::triggered, this, [this] { ToolButton7Click(); });
    connect(HelpLib, &QAction::triggered, this, [this] { HelpLibClick(); });
    connect(JvXPB1, &QPushButton::clicked, this, [this] { close(); });
    connect(JvXPB2, &QPushButton::clicked, this, [this] { JvXPB2Click(); });
    connect(JvEdit1, &QDoubleSpinBox::valueChanged, this, [this] { buildLists(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
}

// Sets up what stays the same between fills: headings, number formats, widths and view behaviour.
// Row count, values and colours are left to fillList().
GridSheetView* TFrmMSlist::buildListView(GridSheet& sheet, const char* firstHeading)
{
    sheet.setMaxCol(kColumns);
    const char* headings[kColumns] = {firstHeading,   "Refractive\nIndex",     "Extinction\nCoefficient",
                                      "Defined",      "Lambda\nMinimum\n[nm]", "Lambda\nMaximum\n[nm]",
                                      "Date\nCreated"};
    for (int c = 1; c <= kColumns; ++c)
        sheet.setColHeading(c, headings[c - 1]);
    // The range is given as first row, first column, last row, last column: n and k get five
    // decimals, the wavelength limits below two. It reaches far down because fillList() sets the
    // row count later.
    sheet.setNumberFormat({1, 2, 100000, 3}, "0.00000");
    sheet.setNumberFormat({1, 5, 100000, 6}, "0.00");
    auto* view = new GridSheetView(sheet, PageControl1);
    view->model()->setReadOnly(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not take ownership of its delegate, so the view is made its parent to have it
    // deleted in time.
    view->setItemDelegate(new BorderDelegate(sheet, view));
    view->setShowGrid(false);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setSectionsClickable(false);
    const int widths[kColumns] = {110, 80, 90, 60, 75, 75, 150};
    for (int c = 0; c < kColumns; ++c)
        view->setColumnWidth(c, widths[c]);
    return view;
}

// Resets every row before a fill. Odd rows get the odd colour with a border in the even colour;
// even rows get the even colour, with the accent in the name and Defined columns. Clearing matters
// because fillList() writes numbers only where it has them, and a blank cell would otherwise keep
// its old value.
void TFrmMSlist::bandRows(GridSheet& sheet)
{
    const unsigned odd = toRgb(m_colours.oddRow);
    const unsigned even = toRgb(m_colours.evenRow);
    const unsigned accent = toRgb(m_colours.accent);
    // Every row is cleared and banded, the last one of an odd count too.
    for (int r = 1; r <= sheet.maxRow(); ++r)
        for (int c = 1; c <= kColumns; ++c) {
            sheet.clearCell(r, c);
            // Starting from an empty style also removes the bold coloured text of an earlier Yes
            // or No.
            GridSheet::CellStyle style;
            style.hasFillColor = true;
            if (r % 2 == 1) {
                style.fillColor = odd;
                style.hasBorderColor = true;
                style.borderColor = even;
            } else {
                style.fillColor = c == 1 || c == 4 ? accent : even;
            }
            sheet.setCellStyle(r, c, style);
        }
}

// Returns the number of files, not of rows: 4 files give a sheet of 15 rows and a result of 4.
// JvXPB2Click() passes that number on with the sheet, so the padding rows are not counted as
// entries.
int TFrmMSlist::fillList(GridSheet& sheet, const std::string& folder, double wavelengthUm)
{
    const std::vector<std::string> files = libraryFiles(folder);
    const int count = static_cast<int>(files.size());
    sheet.setProtected(false);
    sheet.setMaxRow(std::max(count, kMinimumRows));
    bandRows(sheet);
    for (int i = 0; i < count; ++i) {
        const int row = i + 1;
        const std::string name = files[static_cast<std::size_t>(i)].substr(0, 12);
        sheet.setText(row, 1, name);
        // A file that cannot be read or fails the check is reported (once, after the lists are
        // built); its row keeps only the name and reads "No", never the values of the file read
        // before it.
        bool loaded = false;
        bool defined = false;
        MaterialModel::NK nk;
        const std::string path = folder + name;
        try {
            // Loading can fail in two ways: a false result, with the reason in
            // lastRefusalMessage(), or an exception. Both end in noteDamagedFile() and the loop
            // goes on with the next file.
            loaded = m_model.load(folder, name);
            if (!loaded) {
                const std::string message = m_model.lastRefusalMessage();
                noteDamagedFile(path, message.empty() ? "The file " + name + " is not compatible." : message);
            }
            if (loaded) {
                // The file's limits are in nanometres and the wavelength is in micrometres. A file
                // covering 380 to 780 nm is defined at 520 nm, since 0.38 <= 0.52 <= 0.78, but not
                // at 820 nm. Both ends belong to the range, and outside it the model is not
                // evaluated.
                defined = m_model.MaterialLambdaMin / 1000 <= wavelengthUm &&
                          wavelengthUm <= m_model.MaterialLambdaMax / 1000;
                if (defined)
                    nk = m_model.nkAt(wavelengthUm);
            }
        } catch (const std::exception& e) {
            // A file that cannot be read, or a model that cannot be evaluated there.
            noteDamagedFile(path, e.what());
            // If only the evaluation threw, loaded is still true: the row then shows its
            // wavelength limits and description, but no n and k.
            defined = false;
        }
        // Starts from the style that bandRows() gave the cell, so the fill and border survive and
        // only the text changes: green for Yes, red for No.
        GridSheet::CellStyle mark = sheet.cellStyle(row, 4);
        mark.hasTextColor = true;
        mark.textColor = defined ? 0x008000 : 0xFF0000;
        mark.bold = true;
        mark.pointSize = 10;
        sheet.setCellStyle(row, 4, mark);
        sheet.setText(row, 4, defined ? "Yes" : "No");
        if (defined) {
            sheet.setNumber(row, 2, nk.n);
            sheet.setNumber(row, 3, nk.k);
        }
        if (loaded) {
            sheet.setNumber(row, 5, m_model.MaterialLambdaMin);
            sheet.setNumber(row, 6, m_model.MaterialLambdaMax);
            sheet.setText(row, 7, m_model.MaterialDescription);
        }
    }
    sheet.setProtected(true);
    // Column 9 lies to the right of the seven list columns, so the requested cell is not one of
    // the entries.
    sheet.setActiveCell(1, 9);
    return count;
}

// Rereads both folders from disk at each call, so added or removed files show up. The wavelength
// goes on in micrometres, 520 nm as 0.52. Failures are reported after both lists, which puts them
// into one message.
void TFrmMSlist::buildLists()
{
    const double wavelengthUm = JvEdit1->value() / 1000;
    const DataFolders& folders = dataFolders();
    m_materialCount = fillList(F1Book1, folders.MaterialFilesFolder, wavelengthUm);
    m_substrateCount = fillList(F1Book2, folders.SubstrateFilesFolder, wavelengthUm);
    F1Book1View->refresh();
    F1Book2View->refresh();
    reportDamagedFiles();
}

void TFrmMSlist::noteDamagedFile(const std::string& path, const std::string& message)
{
    // insert() tells whether the path is new, so a file is reported once until closeEvent() clears
    // the set. Without this, each activation would repeat the message. The full path is the key,
    // so files of the same name in the two folders are both reported.
    if (m_reportedFiles.insert(path).second)
        m_unreported.push_back(message);
}

void TFrmMSlist::reportDamagedFiles()
{
    if (m_unreported.empty())
        return;
    // After the event that built the lists, so that the window is up and filled first.
    QTimer::singleShot(0, this, [this] {
        // Several rebuilds can queue several timers before the event loop runs; the first one
        // shows everything and the others find nothing left.
        if (m_unreported.empty())
            return;
        QStringList lines;
        for (const std::string& message : m_unreported)
            lines << QString::fromStdString(message);
        // Emptied before the message is shown, so that nothing running while it is open can pick
        // up the same lines again.
        m_unreported.clear();
        showError(lines.join(QLatin1Char('\n')), this);
    });
}

// The editor actions are one shared instance that works on the editor bound last. Each command
// here therefore binds this window's summary first; otherwise it could act on the editor of
// another window.
void TFrmMSlist::bindEditor()
{
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

// Editing and appending exclude each other: the editor commands work only on the Summary page, and
// Append only on the two list pages.
void TFrmMSlist::setEditingButtons(bool summary)
{
    for (QAction* a : {EditButton, ToolButton6, ToolButton7, ToolButton10, FormatButton})
        a->setEnabled(summary);
    for (QAction* a : tableButtons)
        a->setEnabled(summary);
    tableMenuButton->setEnabled(summary);
    JvXPB2->setEnabled(!summary);
}

// Brings the window to its start state whenever it is activated from outside. A summary that
// already exists is kept, and with it the Save and print buttons.
void TFrmMSlist::FormActivate()
{
    buildLists();
    PageControl1->setCurrentIndex(MaterialPage);
    // The tab change signal comes only if the page really changes, so the caption and, below, the
    // buttons are also set here.
    Panel4->setText(QStringLiteral("Material Library"));
    F1Book1View->scrollToTop();
    F1Book2View->scrollToTop();
    setWindowTitle(kCaption);
    bindEditor();
    const bool summary = PageControl1->isTabVisible(SummaryPage);
    for (QAction* a : {ToolButton1, ToolButton2, ToolButton3})
        a->setEnabled(summary);
    setEditingButtons(false);
}

void TFrmMSlist::PageControl1Change()
{
    switch (PageControl1->currentIndex()) {
    case MaterialPage:
    case SubstratePage: {
        const bool material = PageControl1->currentIndex() == MaterialPage;
        // This caption is more than decoration: JvXPB2Click() compares it with "Substrate Library"
        // to choose the list, so the texts must stay the same in both places.
        Panel4->setText(material ? QStringLiteral("Material Library") : QStringLiteral("Substrate Library"));
        (material ? F1Book1View : F1Book2View)->refresh();
        setEditingButtons(false);
        break;
    }
    case SummaryPage:
        Panel4->setText(QStringLiteral("Summary"));
        bindEditor();
        setEditingButtons(true);
        break;
    default:
        break;
    }
}

// Sends the list in front, together with the wavelength, through a report template into the
// summary. Both templates are checked beforehand, although one append uses just one of them, and
// the first missing one stops the append with its own code.
void TFrmMSlist::JvXPB2Click()
{
    const QString folder = QString::fromStdString(dataFolders().TemplateFolder);
    const std::pair<const char*, const char*> templates[] = {{"MSTEM005.rtf", "Err0053"},
                                                             {"MSTEM006.rtf", "Err0054"}};
    for (const auto& [name, code] : templates)
        if (!QFileInfo(folder + name).isFile()) {
            showMissingTemplate(QString::fromLatin1(code), kSupportEnding, this);
            return;
        }
    // Append is disabled on the Summary page, so at a click the caption names one of the two
    // libraries.
    const bool substrates = Panel4->text() == QStringLiteral("Substrate Library");
    const QString templateName = substrates ? QStringLiteral("MSTEM006.rtf") : QStringLiteral("MSTEM005.rtf");
    const QString code = substrates ? QStringLiteral("Err0054") : QStringLiteral("Err0053");
    const std::vector<NamedReportTable> tables = {
        {"MSwave", libraryWavelengthTable(JvEdit1->value())},
        {"MSList", substrates ? libraryListTable(F1Book2, m_substrateCount)
                              : libraryListTable(F1Book1, m_materialCount)}};
    const QString output = folder + QStringLiteral("MSRTF0.rtf");
    // The tables are copied into the first callback, so it does not depend on the locals of this
    // function. The next callback reports a failed merge, and the last one brings the summary to
    // the front.
    m_summaries->append([tables] { writeReportTables(tables); }, TemplateReport(folder + templateName, output), code,
                        [this](const TemplateMergeResult& merged) { showMergeFailure(merged, kSupportEnding, this); },
                        [this] {
                            PageControl1->setTabVisible(SummaryPage, true);
                            // Selecting the page that is already in front emits no signal, so its
                            // handler is called directly in that case.
                            if (PageControl1->currentIndex() == SummaryPage)
                                PageControl1Change();
                            else
                                PageControl1->setCurrentIndex(SummaryPage);
                            for (QAction* a : {ToolButton1, ToolButton2, ToolButton3})
                                a->setEnabled(true);
                        });
}

// Used by Delete Summary and by closing the window. Pending merges are dropped before the
// visibility test, because the first append may still be running while the tab is hidden, and its
// result would otherwise bring the tab back later.
void TFrmMSlist::clearSummary()
{
    // A summary still merging is not appended afterwards.
    m_summaries->dropAll();
    if (!PageControl1->isTabVisible(SummaryPage))
        return;
    RichViewEdit1->clear();
    PageControl1->setTabVisible(SummaryPage, false);
    for (QAction* a : {ToolButton1, ToolButton2, ToolButton3})
        a->setEnabled(false);
    setEditingButtons(false);
}

void TFrmMSlist::ToolButton10Click()
{
    clearSummary();
    // Hiding the current tab lets the tab widget choose the next one, so the Material page is
    // selected explicitly.
    PageControl1->setCurrentIndex(MaterialPage);
}

void TFrmMSlist::ToolButton1Click()
{
    bindEditor();
    // The default name is given only to a document without one, so a name that is already set is
    // kept.
    if (RichTextActions::documentName(*RichViewEdit1).isEmpty())
        RichTextActions::setDocumentName(*RichViewEdit1, QStringLiteral("Library Summary.rtf"));
    // The save names the document only: no other window's caption changes.
    RichTextActions::instance().saveAs(*RichViewEdit1, QStringLiteral("Save MS Library Summary As"),
                                       QString::fromStdString(dataFolders().SummaryFolder));
}

void TFrmMSlist::ToolButton2Click()
{
    // printPreview() and print() receive only the parent window, not the editor, so the bound
    // editor decides which document they use.
    bindEditor();
    RichTextActions::instance().printPreview(this);
}

void TFrmMSlist::ToolButton3Click()
{
    bindEditor();
    RichTextActions::instance().print(this);
}

void TFrmMSlist::ToolButton6Click()
{
    bindEditor();
    RichTextActions::instance().action(RichTextActions::SelectCell)->trigger();
}

void TFrmMSlist::ToolButton7Click()
{
    bindEditor();
    RichTextActions::instance().action(RichTextActions::FillColour)->trigger();
}

void TFrmMSlist::HelpLibClick()
{
    showHelpTopic(300);
}

// Tells whether a window is this one or hangs below it at any depth, as its dialogs do; null gives
// false. QWidget::isAncestorOf() would not do, since it looks only within a single window.
bool TFrmMSlist::ownsWindow(const QWidget* window) const
{
    for (const QWidget* w = window; w != nullptr; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

// Refreshes the window on activation and gets it out of the way on deactivation.
// m_backFromOwnDialog links the two: it is set when a dialog of this window takes over and used up
// by the next activation, which then skips FormActivate() and so keeps the user's page.
bool TFrmMSlist::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Back from one of its own dialogs the window stays as the user left it.
        if (m_backFromOwnDialog) {
            m_backFromOwnDialog = false;
            bindEditor();
        } else {
            FormActivate();
        }
    } else if (event->type() == QEvent::WindowDeactivate) {
        bindEditor();
        setWindowTitle(kCaption);
        // Out of the way once another window of the program is in front.
        QTimer::singleShot(0, this, [this] {
            QWidget* active = QApplication::activeWindow();
            // Null means that no window of this program is active, for instance after switching to
            // another program; the window then stays where it is.
            if (active == nullptr || active == this)
                return;
            if (ownsWindow(active))
                m_backFromOwnDialog = true;
            else if (isVisible())
                showMinimized();
        });
    }
    return QWidget::event(event);
}

void TFrmMSlist::showEvent(QShowEvent* event)
{
    // Clears only the minimized bit, so that a window that had minimized itself comes back open
    // with its other states unchanged.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    QWidget::showEvent(event);
}

// The window object survives and is reused by showLibrarySummary(), so whatever must not carry
// over to the next opening is reset here. A report timer still waiting finds an empty list and
// shows nothing.
void TFrmMSlist::closeEvent(QCloseEvent* event)
{
    clearSummary();
    m_reportedFiles.clear(); // the next opening reports damaged files again
    m_unreported.clear();
    event->accept(); // hidden, not destroyed
}

// Opens the window, creating it if there is none. Owner and colours count only at creation: while
// the window exists, a later call with other colours keeps the first ones.
TFrmMSlist* showLibrarySummary(QWidget* owner, LibrarySummaryColours colours)
{
    QPointer<TFrmMSlist>& window = theWindow();
    if (!window)
        window = new TFrmMSlist(colours, owner);
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window in the area free of task bars. On a free area of 1920 by 1040
        // starting at 0, 0 the centre is 959, 519, and taking off 350, 264 puts the 700 by 529
        // window at 609, 255.
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    // Also brings back a window that had minimized itself. The activation that follows runs
    // through event(), which refreshes the lists.
    window->showNormal();
    window->raise();
    window->activateWindow();
    return window;
}

// Gives the existing window or null and never creates one, so callers have to check the result.
TFrmMSlist* librarySummaryWindow()
{
    return theWindow();
}
