/*
 * Connects the machine list, the material list and the editor to the material library, which
 * decides what opening, saving and deleting do. User signals run through runCommand, which turns a
 * StratavueError or filesystem error into a message; the handlers gather widget values, pass them
 * to m_library and show the answer. Picking a machine fills the material list; Open and Delete act
 * on its current row, Save on the name in JvEdit25. A save answered with Deferred switches on
 * SaveDMM, which tries again until another outcome arrives. m_listing and m_filling silence the
 * signals that the page's own changes would cause.
 */
#include "monitor/config/MaterialsFilesPage.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "monitor/config/MaterialConstantsGrid.h"
#include "monitor/config/MaterialEditorPanel.h"
#include "common/FileIo.h"
#include "monitor/model/config/MachinePreviewFrame.h"
#include "monitor/model/config/MaterialConstants.h"
#include "monitor/model/MonitorState.h"
#include "common/pictures/MachinePictureFile.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/MonitorMenuRules.h"
#include "ui/PictureLoader.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <tuple>

namespace {

const QString kNewMaterialTitle = QStringLiteral("New_Material");
const QString kMaterialTitle = QStringLiteral("Material");

// Rows count from 0 and titles from 1, so row 0 reads "Material  1", with two blanks.
QString materialTitle(int row)
{
    return QStringLiteral("Material  ") + QString::number(row + 1);
}

// Runs a change of the program's own and restores the flag afterwards.
class Guard
{
public:
    explicit Guard(bool& flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~Guard() { m_flag = m_was; }
    // A copy would restore the flag a second time, perhaps while another guard still needs it set.
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool& m_flag;
    // The earlier value is kept rather than assuming false, so a guard inside another one leaves
    // the flag set until the outer one ends.
    bool m_was;
};

} // namespace

// The folders and the state are held by reference and must outlive the page. Widgets get Qt
// parents, which delete them.
MaterialsFilesPage::MaterialsFilesPage(const DataFolders& folders, MonitorState& state,
                                       MaterialLibraryQuestions& questions, QWidget* parent)
    : QWidget(parent), m_folders(folders), m_state(state), m_library(folders, state, questions)
{
    m_previewLoader = new PictureLoader(this);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    // Left: the material editor under its titles, the notes and their own Save.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFocusPolicy(Qt::StrongFocus);
    auto* left = new QVBoxLayout(Panel2);
    left->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QHBoxLayout;
    JvgLabel3 = new QLabel(kMaterialTitle, Panel2);
    JvgLabel3->setObjectName(QStringLiteral("JvgLabel3"));
    JvgLabel1 = new QLabel(kNewMaterialTitle, Panel2);
    JvgLabel1->setObjectName(QStringLiteral("JvgLabel1"));
    QFont titleFont = JvgLabel1->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    for (QLabel* title : {JvgLabel3, JvgLabel1}) {
        title->setFont(titleFont);
        title->setFrameStyle(QFrame::Panel | QFrame::Raised);
        title->setMargin(3);
    }
    titles->addWidget(JvgLabel3);
    titles->addWidget(JvgLabel1, 1);
    left->addLayout(titles);
    editor = new MaterialEditorPanel(Panel2);
    editor->setObjectName(QStringLiteral("MaterialEditor"));
    left->addWidget(editor, 1);
    Save_Mat_Notes = new QPushButton(QStringLiteral("Save Material Notes"), Panel2);
    Save_Mat_Notes->setObjectName(QStringLiteral("Save_Mat_Notes"));
    Save_Mat_Notes->setEnabled(false);
    left->addWidget(Save_Mat_Notes, 0, Qt::AlignRight);
    outer->addWidget(Panel2, 3);

    // Right: machines, their materials and the commands, then the library of constants.
    auto* right = new QVBoxLayout;
    outer->addLayout(right, 2);
    auto* files = new QHBoxLayout;
    right->addLayout(files, 1);
    auto* machines = new QGroupBox(QStringLiteral("Machine Configurations"), this);
    auto* machinesLayout = new QVBoxLayout(machines);
    FileListBox1 = new QListWidget(machines);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    machinesLayout->addWidget(FileListBox1);
    files->addWidget(machines);

    auto* materials = new QGroupBox(QStringLiteral("Materials"), this);
    auto* materialsLayout = new QVBoxLayout(materials);
    JvCheckLB1 = new QListWidget(materials);
    JvCheckLB1->setObjectName(QStringLiteral("JvCheckLB1"));
    materialsLayout->addWidget(JvCheckLB1);
    JvEdit25 = new QLineEdit(materials);
    JvEdit25->setObjectName(QStringLiteral("JvEdit25"));
    // Typing is off from the start; New, Open and a written save put the name in with setText,
    // which a read-only field still accepts.
    JvEdit25->setReadOnly(true);
    JvEdit25->setStyleSheet(QStringLiteral("background: lime;"));
    // Material names: digits, letters and - _ @ # $ % & ( ) [ ] ?
    JvEdit25->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"([0-9A-Za-z\-_@#$%&()\[\]?]*)")), JvEdit25));
    materialsLayout->addWidget(JvEdit25);
    auto* buttons = new QGridLayout;
    JvXPB1 = new QPushButton(QStringLiteral("New"), materials);
    JvXPB2 = new QPushButton(QStringLiteral("Open"), materials);
    JvXPB3 = new QPushButton(QStringLiteral("Save"), materials);
    JvXPB4 = new QPushButton(QStringLiteral("Delete"), materials);
    int at = 0;
    for (QPushButton* b : {JvXPB1, JvXPB2, JvXPB3, JvXPB4}) {
        // The four buttons start disabled, like Save_Mat_Notes, and wait for applyMenuState to
        // enable them.
        b->setEnabled(false);
        // Fills the grid two to a row: Delete, the fourth button, has at = 3 and lands in row 1,
        // column 1.
        buttons->addWidget(b, at / 2, at % 2);
        ++at;
    }
    materialsLayout->addLayout(buttons);
    files->addWidget(materials);

    // The chosen machine's first picture, fitted into its box.
    auto* preview = new QWidget(this);
    preview->setObjectName(QStringLiteral("PreviewBox"));
    // The outer box keeps a fixed size, so the layout beside it does not shift when Pict_Frame
    // shrinks or moves inside it.
    preview->setFixedSize(kEmptyPreviewFrame.width, kEmptyPreviewFrame.height);
    Pict_Frame = new QFrame(preview);
    Pict_Frame->setObjectName(QStringLiteral("Pict_Frame"));
    Pict_Frame->setFrameShape(QFrame::Box);
    Pict_Frame->setGeometry(0, 0, kEmptyPreviewFrame.width, kEmptyPreviewFrame.height);
    Image3 = new QLabel(Pict_Frame);
    Image3->setObjectName(QStringLiteral("Image3"));
    // The label stretches its pixmap to its own geometry, so the size seen on screen is the one
    // showMachinePreview gives the label.
    Image3->setScaledContents(true);
    Image3->hide();
    right->addWidget(preview, 0, Qt::AlignHCenter);

    constants = new MaterialConstantsGrid(this);
    // A second pointer to the grid's own table, not another widget.
    DBGrid1 = constants->DBGrid1;
    right->addWidget(constants, 1);

    // Created before the signals are connected, because runCommand uses SaveDMM when a command
    // fails. The retry goes through runCommand too, so its errors are shown like those of a click.
    SaveDMM = new FormTimer(
        50, [this] { runCommand([this] { SaveDMMTimer(); }); }, this);

    connect(JvXPB1, &QPushButton::clicked, this, [this] { runCommand([this] { JvXPB1Click(); }); });
    connect(JvXPB2, &QPushButton::clicked, this, [this] { runCommand([this] { JvXPB2Click(); }); });
    connect(JvXPB3, &QPushButton::clicked, this, [this] { runCommand([this] { JvXPB3Click(); }); });
    connect(JvXPB4, &QPushButton::clicked, this, [this] { runCommand([this] { JvXPB4Click(); }); });
    connect(Save_Mat_Notes, &QPushButton::clicked, this,
            [this] { runCommand([this] { Save_Mat_NotesClick(); }); });
    // currentRowChanged also fires when the program sets the row, which is why m_listing is tested
    // before the handler runs.
    connect(FileListBox1, &QListWidget::currentRowChanged, this, [this] {
        if (!m_listing)
            runCommand([this] { FileListBox1Change(); });
    });
    // A double click on a ticked material opens it.
    connect(JvCheckLB1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // An unticked material has no monitor material file to open, so a double click on it does
        // nothing.
        if (item->checkState() == Qt::Checked)
            runCommand([this] { JvXPB2Click(); });
    });
    connect(JvEdit25, &QLineEdit::textChanged, this, [this] {
        if (materialNameChanged)
            materialNameChanged();
    });
    // valueChanged comes for setValue as well as for typing; sourceFieldChanged sorts the two out
    // by m_filling.
    connect(editor->field(MaterialField::Source), &QDoubleSpinBox::valueChanged, this,
            [this] { runCommand([this] { sourceFieldChanged(); }); });

    editor->checkedMaterials = [this] { return checkedMaterials(); };
    // A material that cannot be read is reported; the list offers nothing for it.
    editor->readMaterial = [this](const std::string& name) {
        // runCommand calls the lambda before it returns, so capturing the local by reference is
        // valid. If the read throws, the vector is still empty and that is what the editor
        // receives.
        std::vector<TDMMaterialRecord> records;
        runCommand([&] { records = readMonitorMaterialRecords(monitorMaterialPath(m_folders, name)); });
        return records;
    };
    takeGasFullScales();
}

void MaterialsFilesPage::takeGasFullScales()
{
    // The calibration's mass-flow controller sizes (10 to 500 sccm; 100 before the settings are read).
    const auto& calibration = m_state.MonitorCalibration;
    // A size of 0 or less counts as not set: 0 gives 100.0, while 200 gives 200.0. The test is
    // made for each controller on its own, so one may use its setting and the other the default.
    editor->mfc1FullScale = calibration.MFC1Size > 0 ? calibration.MFC1Size : 100.0;
    editor->mfc2FullScale = calibration.MFC2Size > 0 ? calibration.MFC2Size : 100.0;
}

void MaterialsFilesPage::showEvent(QShowEvent* event)
{
    // The calibration may have changed while the page was hidden, so the sizes are read again on
    // each show.
    takeGasFullScales();
    QWidget::showEvent(event);
}

MaterialsFilesPage::~MaterialsFilesPage() = default;

void MaterialsFilesPage::runCommand(const std::function<void()>& command)
{
    // A file that vanished or cannot be read or written ends the command with its message; the
    // library has cleared DMFileBusy on the way out.
    try {
        command();
    } catch (const StratavueError& e) {
        // The throw may have skipped showSaveResult, so the retry timer is set from the library's
        // own state: it runs on only if a save is still waiting.
        SaveDMM->setEnabled(m_library.savePending());
        showError(QString::fromUtf8(e.what()), this);
    } catch (const std::filesystem::filesystem_error& e) {
        SaveDMM->setEnabled(m_library.savePending());
        // The program's own errors carry UTF-8 text, whereas the standard library's message is
        // read in the local 8-bit encoding.
        showError(QString::fromLocal8Bit(e.what()), this);
    }
}

// --- machines and materials ---------------------------------------------------------------------

void MaterialsFilesPage::listMachines(const QString& machineFolder)
{
    // Emptying the list can change the current row, and without the guard that would run
    // FileListBox1Change in the middle of the refill.
    Guard listing(m_listing);
    FileListBox1->clear();
    const QDir folder(machineFolder);
    // Files come sorted by name and subfolders are left out. "Chamber" is listed, "Chamber.ssf" is
    // not. A folder that does not exist gives an empty list.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        if (!name.contains(QLatin1Char('.')))
            FileListBox1->addItem(name);
}

QStringList MaterialsFilesPage::machineNames() const
{
    QStringList names;
    for (int i = 0; i < FileListBox1->count(); ++i)
        names << FileListBox1->item(i)->text();
    return names;
}

// An index outside the list changes nothing and gives an empty answer, the same answer as an
// unreadable machine file.
QString MaterialsFilesPage::selectMachine(int index, const QString& machineFolder,
                                          const QString& materialFolder)
{
    if (index < 0 || index >= FileListBox1->count())
        return {};
    {
        // FileListBox1Change itself reaches this method through listMaterials, so the row is set
        // with its signal silenced.
        Guard listing(m_listing);
        FileListBox1->setCurrentRow(index);
    }
    // Stays disabled on return, also when the file cannot be read. listMaterials puts the former
    // state back and clearMachineSelection enables the list again.
    FileListBox1->setEnabled(false);
    JvCheckLB1->clear();
    const QString name = FileListBox1->item(index)->text();
    try {
        // The file is read before an item is added, so a failed read leaves the material list
        // empty rather than showing the previous machine's materials.
        const auto records =
            readCheckedMachineConfigRecords((QDir(machineFolder).filePath(name)).toStdString());
        for (const std::string& material : machineConfigSourceMaterials(records)) {
            auto* item = new QListWidgetItem(QString::fromStdString(material), JvCheckLB1);
            // The marks only show which monitor material files exist.
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // isFile is false for a folder that happens to have the material's name, so such a
            // material stays unticked.
            const bool exists = QFileInfo(QDir(materialFolder).filePath(item->text())).isFile();
            item->setCheckState(exists ? Qt::Checked : Qt::Unchecked);
        }
        return QString::fromStdString(machineConfigFromRecords(records).opticalMonitor);
    } catch (const StratavueError&) {
        return {};
    }
}

void MaterialsFilesPage::listMaterials(int machineRow)
{
    // selectMachine disables the machine list as a side effect; here the user is still choosing,
    // so the state found on entry is restored afterwards.
    const bool enabled = FileListBox1->isEnabled();
    selectMachine(machineRow, QString::fromStdString(m_folders.MC_FilesFolder),
                  QString::fromStdString(m_folders.DM_MaterialFilesFolder));
    FileListBox1->setEnabled(enabled);
}

void MaterialsFilesPage::FileListBox1Change()
{
    const int row = FileListBox1->currentRow();
    // Row -1 means that no machine is current.
    if (row < 0)
        return;
    const std::string machine = FileListBox1->item(row)->text().toStdString();
    // The file is checked before the page is touched: when it is refused, the material list, the
    // name, the stamps and the preview stay as they were.
    try {
        readCheckedMachineConfigRecords(std::filesystem::path(m_folders.MC_FilesFolder) / machine);
    } catch (const StratavueError&) {
        showError(QStringLiteral("The Machine configuration file ' ") + QString::fromStdString(machine) +
                      QStringLiteral(" ' that the Stratavue program attempts to open is not compatible with "
                                     "required format. Operation canceled."),
                  this);
        return;
    }
    listMaterials(row);
    // Clearing a name that was not empty also fires textChanged and with it materialNameChanged.
    JvEdit25->clear();
    const std::filesystem::path pictures = std::filesystem::path(m_folders.MachineImagesFolder) / machine;
    std::error_code error;
    // The error_code form does not throw, so a picture folder that cannot be made does not stop
    // the selection; the preview then finds no file and stays empty.
    std::filesystem::create_directories(pictures, error);
    if (machineChosen)
        machineChosen();
    m_state.FileLastIOAssignment = "yyy";
    m_state.FileLastSourceSensorConfig = "zzz";
    if (resetMachineConfiguration)
        resetMachineConfiguration();
    showMachinePreview(QString::fromStdString(machine));
}

void MaterialsFilesPage::showMachinePreview(const QString& machine)
{
    // Frames are given in the coordinates of kEmptyPreviewFrame's parent, so its origin is
    // subtracted to get a place inside the box. A frame at left 392, top 10 lands at x = 20, y =
    // 0.
    const auto place = [this](const PreviewFrame& f) {
        // The box's origin is the frame rule's (372, 10).
        Pict_Frame->setGeometry(f.left - kEmptyPreviewFrame.left, f.top - kEmptyPreviewFrame.top, f.width,
                                f.height);
        Image3->setGeometry(0, 0, f.width, f.height);
    };
    // The two parts are joined as plain text, so MachineImagesFolder must end with a separator for
    // this to be the folder that FileListBox1Change creates.
    const QDir folder(QString::fromStdString(m_folders.MachineImagesFolder) + machine);
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    // The old picture goes at once, because loading takes time and the previous machine's picture
    // would otherwise stand beside the new machine's name.
    Image3->hide();
    Image3->clear();
    place(kEmptyPreviewFrame);
    if (files.isEmpty()) {
        // Without this, a load begun for the previous machine could still finish and put its
        // picture into the box of a machine that has none.
        m_previewLoader->cancel();
        return;
    }
    PictureRequest request{PictureRequest::Kinds::Jpeg, [](QSize natural) {
                               // The size asked of the loader and the frame placed on arrival come
                               // from the same rule and the same natural size, so picture and
                               // frame match.
                               const PreviewFrame frame = machinePreviewFrame(natural.width(), natural.height());
                               return QSize(frame.width, frame.height);
                           },
                           true};
    m_previewLoader->load(folder.filePath(files.first()), {}, std::move(request),
                          [this, place](const PictureLoader::Picture& picture) {
        if (!picture.ok)
            return; // a picture that cannot be read leaves the box empty
        place(machinePreviewFrame(picture.natural.width(), picture.natural.height()));
        Image3->setPixmap(QPixmap::fromImage(picture.shown));
        Image3->show();
    });
}

// Returns the row, or -1 when the list is empty or nothing is ticked.
int MaterialsFilesPage::firstTickedMaterial() const
{
    for (int i = 0; i < JvCheckLB1->count(); ++i)
        if (JvCheckLB1->item(i)->checkState() == Qt::Checked)
            return i;
    return -1;
}

void MaterialsFilesPage::selectMaterial(int index)
{
    // An index outside the list is ignored, so the -1 of firstTickedMaterial can be passed
    // straight in.
    if (index < 0 || index >= JvCheckLB1->count())
        return;
    JvCheckLB1->setCurrentRow(index);
    // Called without runCommand, so an exception thrown while opening travels on to the caller of
    // selectMaterial. The tick is not tested here either, unlike on a double click.
    JvXPB2Click();
}

void MaterialsFilesPage::clearMachineSelection()
{
    // With the handler silenced, the material list has to be emptied here by hand.
    Guard listing(m_listing);
    FileListBox1->setCurrentRow(-1);
    FileListBox1->clearSelection();
    JvCheckLB1->clear();
    FileListBox1->setEnabled(true);
}

QString MaterialsFilesPage::selectedMachine() const
{
    const QListWidgetItem* item = FileListBox1->currentItem();
    return item && FileListBox1->currentRow() >= 0 ? item->text() : QString();
}

std::vector<std::string> MaterialsFilesPage::checkedMaterials() const
{
    std::vector<std::string> names;
    for (int i = 0; i < JvCheckLB1->count(); ++i)
        if (JvCheckLB1->item(i)->checkState() == Qt::Checked)
            names.push_back(JvCheckLB1->item(i)->text().toStdString());
    return names;
}

void MaterialsFilesPage::showMaterialConstants()
{
    constants->showMaterialConstants();
}

// --- the editor ----------------------------------------------------------------------------------

void MaterialsFilesPage::loadEditor(const std::vector<TDMMaterialRecord>& records,
                                    const CoDepositionRows& rows, bool coDepositedByOther)
{
    // Loading sets the Source field, and without the flag sourceFieldChanged would take that for
    // an edit by the user.
    Guard filling(m_filling);
    // Comes before the load, so the editor already holds the current controller sizes when it
    // fills its fields.
    takeGasFullScales();
    editor->load(records, rows, coDepositedByOther);
}

void MaterialsFilesPage::setSourceSilently(double source)
{
    // Used to put the loaded source back after a save; the flag keeps the library from being asked
    // about its own correction.
    Guard filling(m_filling);
    editor->field(MaterialField::Source)->setValue(source);
}

void MaterialsFilesPage::sourceFieldChanged()
{
    if (m_filling)
        return;
    m_library.sourceChanged(JvEdit25->text().toStdString(), checkedMaterials());
}

void MaterialsFilesPage::showTitle(int materialRow, const QString& name)
{
    // A row of -1 stands for a material without a place in the list and gives the plain
    // "Material"; row 2 gives "Material  3".
    JvgLabel3->setText(materialRow >= 0 ? materialTitle(materialRow) : kMaterialTitle);
    JvgLabel1->setText(name);
}

void MaterialsFilesPage::showNewMaterial()
{
    // An output of newMaterial: it is filled while the records are made and can be handed to the
    // editor only after that call.
    std::vector<std::string> notes;
    loadEditor(m_library.newMaterial(notes), CoDepositionRows{}, false);
    editor->setNotes(notes);
    showTitle(-1, kNewMaterialTitle);
}

void MaterialsFilesPage::ReloadSourceSensorFile()
{
    // The editor is emptied first, whatever the reload then answers. Accepted passes the records
    // on to the I/O table, Missing resets the machine configuration, and Refused leaves both as
    // they are.
    showNewMaterial();
    std::vector<TSourceSensorRecord> records;
    switch (m_library.reloadSourceSensorFile(selectedMachine().toStdString(), records)) {
    case SourceSensorReload::Accepted:
        if (buildIOAssignmentTable)
            buildIOAssignmentTable(records);
        break;
    case SourceSensorReload::Missing:
        if (resetMachineConfiguration)
            resetMachineConfiguration();
        break;
    case SourceSensorReload::Refused:
        break;
    }
}

// --- commands ------------------------------------------------------------------------------------

void MaterialsFilesPage::JvXPB1Click()
{
    const int row = JvCheckLB1->currentRow();
    if (row < 0)
        return;
    const QString name = JvCheckLB1->item(row)->text();
    // The new material takes its name from the selected row, while the title goes to
    // "New_Material" in the reload below.
    JvEdit25->setText(name);
    editor->setMaterialName(name);
    ReloadSourceSensorFile();
    // Has to follow the reload, which sets the notes that newMaterial returned and would overwrite
    // these.
    editor->setNotes({kNewMaterialNotes});
}

void MaterialsFilesPage::JvXPB2Click()
{
    const int row = JvCheckLB1->currentRow();
    if (row < 0)
        return;
    const QString name = JvCheckLB1->item(row)->text();
    const auto opened =
        m_library.open(name.toStdString(), selectedMachine().toStdString(), checkedMaterials());
    // Nothing on the page has changed up to here, so an open that the library turns down leaves
    // the former material in place.
    if (!opened)
        return;
    editor->setMaterialName(name);
    loadEditor(opened->records, opened->rows, opened->coDepositedByOther);
    // An opened material keeps its source while a process runs.
    if (m_state.ProcessRunning)
        editor->field(MaterialField::Source)->setEnabled(false);
    editor->setNotes(opened->notes);
    showTitle(row, name);
    JvEdit25->setText(name);
    // The reset comes before the table is built; the other way round it would wipe out the records
    // just shown.
    if (resetMachineConfiguration)
        resetMachineConfiguration();
    if (opened->sourceSensorFileAccepted) {
        if (buildIOAssignmentTable)
            buildIOAssignmentTable(opened->sourceSensorRecords);
        // selectMaterial can open a material while the page is hidden, and the focus is then left
        // where it is.
        if (isVisible())
            Panel2->setFocus();
    }
}

void MaterialsFilesPage::JvXPB3Click()
{
    SaveRequest request;
    request.name = JvEdit25->text().toStdString();
    request.machine = selectedMachine().toStdString();
    request.editor = editor->values();
    request.notes = editor->notes();
    request.checkedMaterials = checkedMaterials();
    showSaveResult(m_library.save(request), false);
}

void MaterialsFilesPage::SaveDMMTimer()
{
    // Nothing is passed from the page, so what the user has on screen by now does not enter the
    // retried save.
    showSaveResult(m_library.retrySave(), true);
}

void MaterialsFilesPage::showSaveResult(const SaveResult& result, bool retried)
{
    // Done before the outcome is looked at, so the source is put back for a deferred or refused
    // save as well.
    if (result.sourceRestored)
        setSourceSilently(m_library.loadedSourceNumber);
    // The timer runs only while the save is deferred; any other outcome, written or not, stops it.
    SaveDMM->setEnabled(result.outcome == SaveOutcome::Deferred);
    if (result.outcome != SaveOutcome::Written) {
        update();
        return;
    }
    const QString machine = QString::fromStdString(result.machine);
    const QString name = QString::fromStdString(result.name);
    // A retried save was confirmed for this machine and name; when the user has moved on to
    // another material meanwhile, the page only ticks the written one and leaves the rest as it is.
    const bool sameMachine = selectedMachine() == machine;
    // Example: a save of "Al" is retried while the user opens "Ti" on the same machine. moved is
    // true, so the row of "Al" is ticked and the method returns before title, selection and name
    // are touched.
    const bool moved = retried && (!sameMachine || JvEdit25->text() != name);
    // The list now belongs to another machine, and a row of the same name there would be the wrong
    // one to tick.
    if (retried && !sameMachine)
        return;
    int row = -1;
    for (int i = 0; i < JvCheckLB1->count(); ++i) {
        if (JvCheckLB1->item(i)->text() == name) {
            row = i;
            break;
        }
    }
    if (row >= 0)
        JvCheckLB1->item(row)->setCheckState(Qt::Checked);
    if (moved)
        return;
    if (row >= 0)
        JvCheckLB1->setCurrentRow(row);
    // A name that is not in the list still has row = -1 and gets the title without a number.
    showTitle(row, name);
    if (result.sourceSensorFileMissing && saveMachineConfiguration)
        saveMachineConfiguration();
    JvEdit25->setText(name);
}

void MaterialsFilesPage::JvXPB4Click()
{
    const int row = JvCheckLB1->currentRow();
    // Read before the removal, because the same machine row is selected again further down.
    const int machineRow = FileListBox1->currentRow();
    if (row < 0)
        return;
    const QString material = JvCheckLB1->item(row)->text();
    DeleteRequest request;
    request.material = material.toStdString();
    request.machine = selectedMachine().toStdString();
    request.checkedMaterials = checkedMaterials();
    if (loadedRunSheet)
        std::tie(request.runSheetMachine, request.runSheetName) = loadedRunSheet();
    request.serverConnected = m_state.LinkLabelOn;
    const DeleteResult result = m_library.remove(request);
    if (!result.deleted) {
        update();
        return;
    }
    if (result.machineReset) {
        FileListBox1->setEnabled(true);
        if (clearMachineCaption)
            clearMachineCaption();
        if (resetMachineConfiguration)
            resetMachineConfiguration();
    }
    {
        // The handler is called explicitly below instead: setting a row that is already current
        // sends no signal, yet the ticks must be read again after a deletion.
        Guard listing(m_listing);
        FileListBox1->setCurrentRow(machineRow);
    }
    FileListBox1Change();
    // Compared with the title and not with JvEdit25, which FileListBox1Change has just cleared.
    // The editor is reset only if it was showing the deleted material.
    if (JvgLabel1->text() == material) {
        ReloadSourceSensorFile();
        editor->setNotes({kNewMaterialNotes});
    }
    // The list has been rebuilt from the machine file and may be shorter, so the old row is
    // selected only if it still exists.
    if (row < JvCheckLB1->count())
        JvCheckLB1->setCurrentRow(row);
}

void MaterialsFilesPage::Save_Mat_NotesClick()
{
    m_library.saveNotes(JvEdit25->text().toStdString(), editor->notes());
}

void MaterialsFilesPage::Button2Click()
{
    try {
        recreateMaterialConstantsTable();
    } catch (const StratavueError& e) {
        showError(QString::fromUtf8(e.what()), this);
    }
    // Runs after a failure too, so the grid shows the table as it is then.
    constants->showMaterialConstants();
}

// --- the menu timer ------------------------------------------------------------------------------

void MaterialsFilesPage::fillMenuSnapshot(MonitorSnapshot& s) const
{
    s.FileListBox1ItemIndex = FileListBox1->currentRow();
    s.JvCheckLB1ItemIndex = JvCheckLB1->currentRow();
    // Without a current material these two fields keep the values the caller's snapshot came with.
    if (const QListWidgetItem* item = JvCheckLB1->currentItem(); item && s.JvCheckLB1ItemIndex >= 0) {
        s.JvCheckLB1SelectedChecked = item->checkState() == Qt::Checked;
        s.JvCheckLB1SelectedText = item->text().toStdString();
    }
    s.JvEdit25Text = JvEdit25->text().toStdString();
}

void MaterialsFilesPage::applyMenuState(const MonitorPanels& p)
{
    // The caller decides which buttons are allowed; the page only carries it out.
    JvXPB1->setEnabled(p.JvXPB1Enabled);
    JvXPB2->setEnabled(p.JvXPB2Enabled);
    JvXPB3->setEnabled(p.JvXPB3Enabled);
    JvXPB4->setEnabled(p.JvXPB4Enabled);
    Save_Mat_Notes->setEnabled(p.Save_Mat_NotesEnabled);
}
