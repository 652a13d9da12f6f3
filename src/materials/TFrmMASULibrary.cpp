// The material manager's library files: library choice, New, Open, Save and Delete.

#include "materials/TFrmMASU.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "materials/TFrmDelMS.h"
#include "ui/ChildRegistry.h"
#include "ui/MessageHelper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <QToolBar>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>

#include <cmath>
#include <filesystem>
#include <set>

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// "Material" or "Substrate", as the messages begin.
std::string entryWord(int library)
{
    return library == kSubstrateLibrary ? "Substrate" : "Material";
}

// The error_code overload does not throw, so a path that cannot be examined simply gives false.
// Open and Delete therefore report such a file as not existing, and Save goes on without the
// overwrite question.
bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// An empty path is refused before the file system is asked. That covers the case where no library
// is chosen, because libraryFolder() then returns an empty string and the callers end with their
// "Cannot find directory" message.
bool isFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// Whether the working table can hold the rows as they are: wavelengths 1..100000 and unique, n
// and k 0..100, at most 500 rows.
bool rowsFitTheTable(const std::vector<NKRow>& rows)
{
    // The count is tested first, so an oversized list is turned down without walking through it.
    if (rows.size() > static_cast<std::size_t>(NKWorkingTable::MaxRows))
        return false;
    std::set<double> seen;
    for (const NKRow& r : rows) {
        // isfinite comes before the range tests and before the insertion below, so a NaN cannot
        // reach the ordered set, whose sorting it would upset. Both ends of each range are
        // accepted: a wavelength of 1 or 100000 passes, 0.5 does not.
        const bool inRange = std::isfinite(r.lambdaNm) && r.lambdaNm >= 1 && r.lambdaNm <= 100000 &&
                             std::isfinite(r.n) && r.n >= 0 && r.n <= 100 && std::isfinite(r.k) && r.k >= 0 &&
                             r.k <= 100;
        // insert() reports false in second when the value is already there, so the rows 500, 510,
        // 500 fail at the third one. The comparison is exact; two wavelengths that differ in the
        // last digit count as different.
        if (!inRange || !seen.insert(r.lambdaNm).second)
            return false;
    }
    return true;
}

} // namespace

// Gives the folder of the library chosen in state.MaSuLibraryKind, or an empty string when none is
// chosen. Open, Save and Delete form the path as folder + name with nothing in between, so the
// configured folder has to end with its separator.
std::string TFrmMASU::libraryFolder() const
{
    const DataFolders& folders = dataFolders();
    switch (state.MaSuLibraryKind) {
    case kMaterialLibrary:
        return folders.MaterialFilesFolder;
    case kSubstrateLibrary:
        return folders.SubstrateFilesFolder;
    default:
        return {};
    }
}

void TFrmMASU::Button6Click()
{
    chooseLibrary(kMaterialLibrary);
}

void TFrmMASU::Button7Click()
{
    chooseLibrary(kSubstrateLibrary);
}

// Lists the chosen library's folder again, sorted by name without regard to case, and keeps the
// selection where it can. With no library chosen the list ends up empty.
void TFrmMASU::refreshFileList()
{
    // The text is copied before clear() because clear() deletes the items. The old selection can
    // only be found again by its text, and it stays empty if that file is no longer in the folder.
    const QString current = FileListBox1->currentItem() ? FileListBox1->currentItem()->text() : QString();
    FileListBox1->clear();
    const std::string folder = libraryFolder();
    if (!folder.empty())
        FileListBox1->addItems(QDir(qs(folder)).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    const QList<QListWidgetItem*> found = FileListBox1->findItems(current, Qt::MatchExactly);
    if (!found.isEmpty())
        FileListBox1->setCurrentItem(found.front());
}

void TFrmMASU::FileListBox1DblClick()
{
    // Open takes its name from JvEdit1 and not from the list, so the name is put there first. The
    // cut to 12 characters is the one Open, Save and Delete apply to the edit as well.
    if (QListWidgetItem* item = FileListBox1->currentItem()) {
        JvEdit1->setText(item->text().left(12));
        Button16Click();
    }
}

// Refills the substrate choice from the substrate folder, whichever library is chosen at the
// moment. Save and Delete call it after changing a library so that the choice matches the folder.
void TFrmMASU::Update_ComboBox1()
{
    const QString current = ComboBox1->currentText();
    ComboBox1->clear();
    const std::string folder = dataFolders().SubstrateFilesFolder;
    if (!folder.empty())
        ComboBox1->addItems(QDir(qs(folder)).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    // findText() returns -1 for a substrate that has gone, and setCurrentIndex(-1) then leaves
    // nothing selected, instead of letting the box rest on a different substrate.
    ComboBox1->setCurrentIndex(ComboBox1->findText(current));
}

// --- New --------------------------------------------------------------------------------------

void TFrmMASU::Button11Click()
{
    // The question appears only when the working table has at least one row. No, Cancel or any
    // other answer than Yes leaves the current file as it is.
    if (m_table->rowCount() >= 1 &&
        showMessage(QStringLiteral("You are about to start creating a new Material/Substrate file. Do you "
                                   "want to exit a current file?"),
                    MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes,
                    this) != MessageAnswer::Yes)
        return;
    NewMaSu();
}

// --- Open -------------------------------------------------------------------------------------

void TFrmMASU::Button16Click()
{
    // Opening runs in two stages: readMaSu() reads and checks the file into a local entry, and
    // rebuildFromEntry() then replaces what the window shows. A file that fails to read or to pass
    // the check therefore leaves the table and the models of the current entry alone.
    const QString nameText = JvEdit1->text().left(12);
    if (nameText.isEmpty() || state.MaSuLibraryKind == 0)
        return;
    const std::string name = nameText.toStdString();
    // rebuildFromEntry() takes the chart title and the sheet's name cells from this field, as it
    // gets no name of its own, so the field has to be set before the rebuild.
    state.MaSuFileName = name;
    const std::string folder = libraryFolder();
    if (!isFolder(folder)) {
        showWarning(QStringLiteral("Cannot find directory"), this);
        return;
    }
    const std::string path = folder + name;
    if (!isRegularFile(path)) {
        showInformation(qs(entryWord(state.MaSuLibraryKind) + " " + name + " does not exist."), this);
        return;
    }
    MaterialEntry entry;
    if (!readMaSu(path, name, entry))
        return;
    rebuildFromEntry(entry);
}

// Fills entry and returns true only when the file could be read, passed its check and holds rows
// the working table can take. On false the user has already been told why, and the caller must not
// use entry, which may be partly filled.
bool TFrmMASU::readMaSu(const std::string& path, const std::string& name, MaterialEntry& entry)
{
    const std::string word = entryWord(state.MaSuLibraryKind);
    MaterialFileContents contents;
    try {
        contents = readMaterialFile(path);
    } catch (const StratavueError&) {
        showError(qs("The " + word + " File " + name +
                     " cannot be read. Check that the file is accessible. Operation Canceled."),
                  this);
        return false;
    }
    // The records are turned into an entry only after the file's own check has passed. The rows
    // are then gathered for rowsFitTheTable(), so the two kinds of refusal share one message,
    // while a file that cannot be read gets a different one above.
    bool good = contents.passesCheck;
    if (good) {
        entry = materialEntryFromRecords(contents.records);
        std::vector<NKRow> rows;
        for (std::size_t i = 0; i < entry.lambdaNm.size(); ++i)
            rows.push_back({entry.lambdaNm[i], entry.n[i], entry.k[i]});
        // A table the working table would refuse is not one this program wrote.
        good = rowsFitTheTable(rows);
    }
    if (!good) {
        showError(qs("The " + word + " File " + name +
                     " that the Stratavue program attempts to open is not compatible with required format. "
                     "Operation Canceled."),
                  this);
        return false;
    }
    return true;
}

// Replaces the whole state of the window with the entry. The order is: models and fit copy,
// working table, range, samples of the stored models, a new fit from the table, and last the
// stored range again with its test. Later steps read what earlier ones left in state and in the
// edits, so they cannot be moved freely.
void TFrmMASU::rebuildFromEntry(const MaterialEntry& entry)
{
    m_tableEdited = false;
    const std::size_t m = entry.lambdaNm.size();
    // The reader's part: the regression page reset, the models and the fit copy of the table.
    InitializeDISP();
    state.nModel = entry.nModel;
    state.kModel = entry.kModel;
    // The fit vectors count from 1. Element 0 is a filler, so an entry with 50 points gives
    // vectors of size 51 with the data in 1 to 50. Save relies on the same layout when it
    // subtracts 1 from the size.
    state.fitLambdaUm.assign(1, 0.0);
    state.fitN.assign(1, 0.0);
    state.fitK.assign(1, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        // The file and the table work in nanometres, the fit in micrometres: 550 nm is kept here
        // as 0.55. The rows built further down and the records written by Save multiply by 1000 to
        // get back.
        state.fitLambdaUm.push_back(entry.lambdaNm[i] / 1000.0);
        state.fitN.push_back(entry.n[i]);
        state.fitK.push_back(entry.k[i]);
    }
    state.lastFitLambdaUm = state.fitLambdaUm;
    state.secondN = state.fitN;
    state.secondK = state.fitK;
    state.SaveDateText = entry.dateText;
    state.SaveTimeText = entry.timeText;

    // The rebuild.
    state.OpeningLibraryFile = true;
    // The pages stay hidden while their contents are replaced, and both this and the
    // OpeningLibraryFile flag are undone together at the end. An early return added in between
    // would leave the pages hidden and the flag set.
    PageControl1->setVisible(false);
    Panel16->setText(QString::number(m));
    std::vector<NKRow> rows;
    for (std::size_t i = 1; i <= m; ++i)
        rows.push_back({1000.0 * state.fitLambdaUm[i], state.fitN[i], state.fitK[i]});
    m_table->replaceAll(rows);
    resetTableGrid();
    for (QXYSeries* s : {static_cast<QXYSeries*>(Series1), static_cast<QXYSeries*>(Series2),
                         static_cast<QXYSeries*>(Series3), static_cast<QXYSeries*>(Series4)}) {
        s->clear();
        s->setVisible(false);
    }
    // This copy of the rows is what Save later filters to the range under test when it redraws
    // Series1 and Series2.
    state.TableSnapshot = m_table->rows();
    Update_Series_1_and_2();
    copyTableToHiddenSheet();

    setRange(entry.lambdaMinNm, entry.lambdaMaxNm);
    RadioGroup1Click(RadioGroup1->checkedId());
    PlotNKData();
    PageControl1->setTabVisible(PlotPage, true);
    for (int i = 1; i <= 7; ++i)
        PageControl1->setTabVisible(i, false);
    // The tools page is shown after the loop so that the hiding of pages 1 to 7 cannot take it
    // away again.
    PageControl1->setTabVisible(ToolsPage, true);
    DBGrid1->setVisible(true);
    DBGrid2->setVisible(false);
    DBNavigator1->setEnabled(true);
    viewSwitchCaption = QStringLiteral("Raw Data");

    // The parameter panels from the file's models.
    const auto panels = [](const DispersionModel& model, QLabel* first, QLabel* second, QLabel* third) {
        first->clear();
        second->clear();
        third->clear();
        // For a rational model lastIndex runs over numerator and denominator together, so the
        // third label is the difference: numeratorDegree 2 and lastIndex 5 show 2 and 3. The first
        // label says Yes when the indices start at 0. A polynomial fills only the middle label,
        // and other kinds leave all three blank, as they were cleared above.
        if (model.kind == kRationalModel) {
            first->setText(model.firstIndex == 0 ? QStringLiteral("Yes") : QStringLiteral("No"));
            second->setText(QString::number(model.numeratorDegree));
            third->setText(QString::number(model.lastIndex - model.numeratorDegree));
        } else if (model.kind == kPolynomialModel) {
            second->setText(QString::number(model.lastIndex));
        }
    };
    panels(state.nModel, Panel7, Panel8, Panel9);
    panels(state.kModel, Panel10, Panel11, Panel12);

    // The file's models sampled over its range.
    state.SampleLambdaMin = JvEdit2->value() / 1000.0;
    // The edits hold nanometres, the sampling limits micrometres, so 800 in JvEdit3 becomes 0.8.
    // These two fields are also the source of the range Save writes, after its test has set them
    // again.
    state.SampleLambdaMax = JvEdit3->value() / 1000.0;
    state.NRegressionDone = state.KRegressionDone = false;
    state.SampleSteps = 1000;
    CalcTable2Data();
    RadioGroup1Click(RadioGroup1->checkedId());

    const QString name = qs(state.MaSuFileName);
    Chart1->setTitle(name);
    F1Book5.setText(2, 5, state.MaSuFileName);
    F1Book5.setText(3, 5, state.MaSuFileName);

    setIndicators(0, lime());
    SAVE_Button();
    state.RegressionTarget = 0;
    // The kind is clamped to 0..2 before it is used as a choice, so a stored kind of 7 is treated
    // as 2 and one of -1 as 0. Kinds that are neither rational nor polynomial become the linear
    // fit. KModelChoice below gets the same clamp but keeps the number itself.
    const int nKind = std::clamp(state.nModel.kind, 0, 2);
    state.FitModelCode = nKind == kRationalModel     ? kFitRational
                         : nKind == kPolynomialModel ? kFitPolynomial
                                                     : kFitLinear;
    state.KModelChoice = std::clamp(state.kModel.kind, 0, 2);
    Button10Click();
    Button9Click();
    // setChecked() does not emit clicked(), so the handler is called directly after it. The same
    // pair of lines appears wherever the first display is to be brought back.
    RadioGroup1->button(0)->setChecked(true);
    RadioGroup1Click(0);
    DBGrid1->setVisible(true);
    DBGrid2->setVisible(false);
    state.MaSuReplotNeeded = false;

    // Fit again from the table with the file's model settings.
    Button10Click();
    // Button12Click() runs twice, once after Button10Click() and once after Button9Click(), so
    // that each of the two selections gets its own fit. Putting both selections first would leave
    // the earlier one without a run.
    Button12Click();
    Button9Click();
    Button12Click();
    RadioGroup1->button(0)->setChecked(true);
    RadioGroup1Click(0);

    // The file's range again (Regression set the table's ends), then its test.
    setRange(entry.lambdaMinNm, entry.lambdaMaxNm);
    // This runs after the range has been restored; placed before setRange() it would work on the
    // ends of the table and not on the range stored in the file.
    Button14Click();
    PageControl1->setCurrentIndex(PlotPage);
    state.OpeningLibraryFile = false;
    // The pages are shown only after the plot page is current and the opening flag is cleared, so
    // the user does not see the intermediate states.
    PageControl1->setVisible(true);
    applyChartTitle();
}

// --- Save -------------------------------------------------------------------------------------

bool TFrmMASU::HighResolutionSamplingTest()
{
    // Samples both models over the range in the edits with 20000 steps, twenty times the 1000 used
    // when a file is opened, and returns true when both indicators end up lime. It leaves its
    // mark: SampleSteps, the limits and the samples stay as set here, and Save takes the limits
    // from state for the file.
    PB1->setRange(0, 20000);
    PB1->setValue(0);
    StatusBar1->showMessage(
        QStringLiteral("Performing high resolution sampling test for Refractive Index and "
                       "Extinction Coefficient values."));
    state.SampleLambdaMin = JvEdit2->value() / 1000.0;
    state.SampleLambdaMax = JvEdit3->value() / 1000.0;
    state.SampleSteps = 20000;
    CalcTable2Data();
    state.RegressionTarget = 0;
    RadioGroup1Click(RadioGroup1->checkedId());
    PlotNKData();
    SAVE_Button();
    // The verdict is read back from the colours of the two panels, so they have to be up to date,
    // and SAVE_Button() must stay before this line. One panel that is not lime is enough to fail
    // the test.
    return indicatorColour(Panel28) == lime() && indicatorColour(Panel29) == lime();
}

// Collects the library entries used by the open design and plot windows; the flag in each record
// is false for a design and true for a plot. Windows of other kinds are passed over, and without a
// registry the list is empty.
std::vector<OpenWindowUse> TFrmMASU::registryWindowUses() const
{
    std::vector<OpenWindowUse> uses;
    ChildRegistry* registry = ChildRegistry::current();
    if (registry == nullptr)
        return uses;
    for (MdiChild* child : registry->children()) {
        if (const auto* design = dynamic_cast<const DesignWindowInterface*>(child))
            uses.push_back({false, design->libraryEntryUse()});
        else if (const auto* plot = dynamic_cast<const PlotWindowInterface*>(child))
            uses.push_back({true, plot->libraryEntryUse()});
    }
    return uses;
}

// Names the substrate chosen for the measured curve, or nothing while that page is not on view.
// Save and Delete pass it to openWindowUseMessage() together with the uses in other windows, since
// the choice here is a use too.
std::string TFrmMASU::measuredCurveSubstrate() const
{
    if (!PageControl1->isVisible() || !PageControl1->isTabVisible(TPage))
        return {};
    return ComboBox1->currentText().toStdString();
}

void TFrmMASU::Button17Click()
{
    // Saving goes through these gates in turn: reserved name, sampling test, a chosen library and
    // a name, the folder, use in open windows, and the overwrite question. The file is written
    // only after all of them. The test and the redrawing run even with no name or no library, and
    // the method then ends without saving.
    const int library = state.MaSuLibraryKind;
    const std::string typed = JvEdit1->text().left(12).toStdString();
    // Reserved names: the configuration entries.
    const bool reserved =
        (library != 0 && typed == "AIR") || (library == kSubstrateLibrary && typed == "Glass");
    if (reserved) {
        showInformation(qs("It is not possible to save the " +
                           std::string(library == kSubstrateLibrary ? "substrate" : "material") +
                           " under the ' " + typed +
                           " ' name since it is a configuration file. Try a different name. Operation "
                           "canceled."),
                        this);
        return;
    }
    Button9Click();
    RadioGroup1->button(0)->setChecked(true);
    RadioGroup1Click(0);

    const bool passed = HighResolutionSamplingTest();
    const std::string shownName = JvEdit1->text().left(12).toStdString();
    if (!passed) {
        const std::string word = library == kSubstrateLibrary ? "substrate" : "material";
        showInformation(
            qs("The high resolution sampling test for Refractive Index and Extinction Coefficient "
               "values raised a red flag. The " +
               word + "  " + shownName +
               "  cannot be saved with the current regression parameters. To save the " + word +
               ", try different regression parameters."),
            this);
        // After a failed test the sampling returns to 1000 steps and is calculated and drawn
        // again, because the test has left its 20000-step samples in place.
        state.SampleSteps = 1000;
        CalcTable2Data();
        RadioGroup1Click(RadioGroup1->checkedId());
        PlotNKData();
        Button10Click();
        Button9Click();
        RadioGroup1->button(0)->setChecked(true);
        RadioGroup1Click(0);
        return;
    }
    Button10Click();
    Button9Click();
    RadioGroup1->button(0)->setChecked(true);
    RadioGroup1Click(0);
    {
        // Only the chart is narrowed to the tested range, with both ends included: for 400 to 700
        // a point at 700 is drawn and one at 701 is not. The file still receives all points of the
        // fit copy, as the records further down are not filtered.
        const double lo = JvEdit2->value(), hi = JvEdit3->value();
        QList<QPointF> n, k;
        for (const NKRow& r : state.TableSnapshot)
            if (r.lambdaNm >= lo && r.lambdaNm <= hi) {
                n.append({r.lambdaNm, r.n});
                k.append({r.lambdaNm, r.k});
            }
        Series1->replace(n);
        Series2->replace(k);
        PlotNKData();
    }

    if (library == 0 || shownName.empty())
        return;
    const std::string name = shownName;
    state.MaSuFileName = name;
    const std::string folder = libraryFolder();
    if (!isFolder(folder)) {
        showWarning(QStringLiteral("Cannot find directory"), this);
        return;
    }
    const std::string path = folder + name;
    const std::string word = entryWord(library);
    // A new name skips this block, because nothing can be overwritten. For an existing one the use
    // in open windows is checked before the question, so the user is not asked to confirm
    // something that is then refused.
    if (isRegularFile(path)) {
        // openWindowUses is a replaceable callback. It is tested first because calling an empty
        // std::function throws; without it only the measured curve's substrate is checked.
        const std::string inUse = openWindowUseMessage(
            library, EntryAction::Modify, name,
            openWindowUses ? openWindowUses() : std::vector<OpenWindowUse>{}, measuredCurveSubstrate());
        if (!inUse.empty()) {
            showInformation(qs(inUse), this);
            return;
        }
        if (showMessage(qs(word + "  " + name + "  already exists. Do you want to overwrite it ?"),
                        MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes,
                        this) != MessageAnswer::Yes)
            return;
    }
    DBGrid1->setVisible(true);
    DBGrid2->setVisible(false);
    DBNavigator1->setEnabled(true);

    // Stamps in the system's short date and long time formats.
    const QLocale locale = QLocale::system();
    state.SaveDateText = locale.toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
    state.SaveTimeText = locale.toString(QTime::currentTime(), QLocale::LongFormat).toStdString();

    // The records: the points of the last fit copy, the range under test and both models.
    MaterialEntry entry;
    // The smallest of the three sizes bounds the loop, so no vector is read past its end. Taking
    // off 1 accounts for the filler at index 0, which has to be present: sizes of 51 give the
    // points 1 to 50.
    const std::size_t m = std::min({state.fitLambdaUm.size(), state.fitN.size(), state.fitK.size()}) - 1;
    for (std::size_t i = 1; i <= m; ++i) {
        entry.lambdaNm.push_back(state.fitLambdaUm[i] * 1000.0);
        entry.n.push_back(state.fitN[i]);
        entry.k.push_back(state.fitK[i]);
    }
    // The range comes from state, where the sampling test put it, and not from the edits, so the
    // file records the very limits that passed. 0.4 is written as 400 nm.
    entry.lambdaMinNm = 1000.0 * state.SampleLambdaMin;
    entry.lambdaMaxNm = 1000.0 * state.SampleLambdaMax;
    entry.nModel = state.nModel;
    entry.kModel = state.kModel;
    entry.dateText = state.SaveDateText;
    entry.timeText = state.SaveTimeText;
    try {
        writeMaterialFile(path, buildMaterialRecords(entry));
    } catch (const StratavueError&) {
        // The write goes through a temporary file: the library keeps its previous entry.
        showError(qs("The " + word + " File " + name +
                     " could not be written. The library keeps its previous entry. Operation Canceled."),
                  this);
        return;
    }

    Chart1->setTitle(qs(name));
    F1Book5.setText(2, 5, name);
    F1Book5.setText(3, 5, name);
    RadioGroup1->button(0)->setChecked(true);
    RadioGroup1Click(0);
    DBGrid1->setVisible(true);
    DBGrid2->setVisible(false);
    refreshFileList();
    // The edited mark is taken off only here, after the write has succeeded. A failed write
    // returns earlier and leaves the mark, the chart title and the list as they were.
    m_tableEdited = false;
    showInformation(qs(word + "  " + name + "  has been saved."), this);
    Update_ComboBox1();
    refreshFileList();
}

// --- Delete -----------------------------------------------------------------------------------

void TFrmMASU::Button3Click()
{
    // Deleting asks about open windows first, then the user, and last scans the stored design and
    // machine files. Nothing on disk is touched until all of these have passed, and each refusal
    // returns with its own message or dialog.
    const int library = state.MaSuLibraryKind;
    const std::string name = JvEdit1->text().left(12).toStdString();
    if (name.empty() || library == 0)
        return;
    state.MaSuFileName = name;
    const std::string folder = libraryFolder();
    if (!isFolder(folder)) {
        showWarning(QStringLiteral("Cannot find directory"), this);
        return;
    }
    const std::string path = folder + name;
    const std::string word = entryWord(library);
    const bool substrate = library == kSubstrateLibrary;
    if (!isRegularFile(path)) {
        showInformation(qs(word + " " + name + " does not exist."), this);
        return;
    }
    // "AIR" is kept in both libraries but "Glass" only among the substrates, so a coating material
    // called "Glass" can be deleted. The comparison is exact, including case, and matches the rule
    // in Save.
    if (name == "AIR" || (substrate && name == "Glass")) {
        showInformation(qs("It is not possible to delete the " +
                           std::string(substrate ? "substrate" : "material") + "  ' " + name +
                           " '  since it is a configuration file. Operation canceled."),
                        this);
        return;
    }
    const std::string inUse = openWindowUseMessage(
        library, EntryAction::Delete, name, openWindowUses ? openWindowUses() : std::vector<OpenWindowUse>{},
        measuredCurveSubstrate());
    if (!inUse.empty()) {
        showInformation(qs(inUse), this);
        return;
    }
    const std::string question = substrate
                                     ? "You are about to delete the substrate  " + name +
                                           "  from the Substrate Library. Do you still want to delete it ?"
                                     : "You are about to delete the material  " + name +
                                           "  from the Material Library. Do you still want to delete it ?";
    if (showMessage(qs(question), MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes,
                    this) != MessageAnswer::Yes)
        return;

    const DataFolders& folders = dataFolders();
    const MaterialScanResult users =
        scanMaterialUsers(library, name, folders.AppFilesFolder, folders.MC_FilesFolder);
    if (!users.unreadable.empty()) {
        // Without every file read the entry may still be in use: nothing is deleted.
        std::string files;
        // The separator is put before every name but the first, so two files read as "a, b".
        for (const std::string& f : users.unreadable)
            files += (files.empty() ? "" : ", ") + f;
        showError(qs("The file(s) " + files +
                     " could not be read, so it cannot be checked whether they use the " +
                     std::string(substrate ? "substrate  " : "material  ") + name +
                     " . Nothing has been deleted. Operation canceled."),
                  this);
        return;
    }
    // Stored files that use the entry rule out the deletion. The dialog is filled with them, and
    // the method returns whether or not a runModal callback is there to show it.
    if (!users.designs.empty() || !users.machines.empty()) {
        FrmDelMS->fill(library, qs(name), users.designs, users.machines);
        if (runModal)
            runModal(*FrmDelMS);
        return;
    }

    // With an error_code, remove() does not throw. A file that has vanished in the meantime is not
    // an error for it, so the method then carries on as if it had deleted the file itself.
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) {
        showError(qs("The " + word + " File " + name + " could not be deleted. Operation canceled."), this);
        return;
    }
    JvEdit1->clear();
    refreshFileList();
    // The deposition monitor's material of that name and its notes belong to a coating material.
    if (!substrate) {
        // Both companions are passed over when DM_MaterialFilesFolder is empty, and each one when
        // it does not exist. Substrates have none, hence the condition around the loop.
        for (const std::string& companion :
             {folders.DM_MaterialFilesFolder + name, folders.DMMC_FilesFolder + name + ".txt"}) {
            if (folders.DM_MaterialFilesFolder.empty() || !isRegularFile(companion))
                continue;
            try {
                // On Windows a read-only file cannot be removed, so the attribute is cleared
                // first. If that fails the removal is still tried, and its result is dropped: the
                // library entry is already gone, and a leftover companion does not stop the rest.
                setReadOnly(companion, false);
            } catch (const StratavueError&) {
            }
            std::error_code ignored;
            std::filesystem::remove(companion, ignored);
        }
    }
    showInformation(qs(substrate ? "Substrate  " + name + "  has been deleted."
                                 : "Material  " + name + "  has been deleted."),
                    this);
    // NewMaSu() is called directly and not through Button11Click(), which would ask whether to
    // leave a file that has just been deleted. The two cells cleared below are the ones Open and
    // Save fill with the entry's name.
    NewMaSu();
    Update_ComboBox1();
    refreshFileList();
    F1Book5.setText(2, 5, "");
    F1Book5.setText(3, 5, "");
}
