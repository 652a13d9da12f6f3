/*
 * Edits the settings of the program and of the deposition monitor, page by page, each group with
 * its own Save. Showing the window runs FormActivate, which loads the settings file into the edits
 * and locks the account fields; most Saves then go through save(), which locks the buttons, writes
 * the file and shows a confirmation timed by Timer3. Values that the running program uses are
 * updated after the file has been written. Calibration edits are the exception: they act on the
 * shared MonitorState at once, and done() puts CalibrationBackup back on closing. The event filter
 * feeds key releases to the credential checks and to the restore codes.
 */
#include "app/TFrmSetup.h"

#include "app/MainGlobals.h"
#include "app/SetupRules.h"
#include "common/AccessCodes.h"
#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "link/LinkSettings.h"
#include "ui/CheckedSpinBox.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The position in this table is also the offset from the first plot slot in the settings file.
// Reordering the names would attach the stored flags to other series.
const char* const kSeriesNames[19] = {"Xtal 1 Frequency [Hz]",
                                      "Xtal 2 Frequency [Hz]",
                                      "Xtal 3 Frequency [Hz]",
                                      "Xtal 4 Frequency [Hz]",
                                      "Chamber Pressure [Torr]",
                                      "Gas 1 Flow [sccm]",
                                      "Gas 2 Flow [sccm]",
                                      "Deposition Rate [A/sec]",
                                      "Thickness [kA]",
                                      "OM Signal [%]",
                                      "Source X Rate [A/sec]",
                                      "Source Y Rate [A/sec]",
                                      "Source Z Rate [A/sec]",
                                      "Source X Power [%]",
                                      "Source Y Power [%]",
                                      "Source Z Power [%]",
                                      "Deposition",
                                      "Layer Number",
                                      "COMM-VCX-20"};

// Shared by the three timers. With 20 confirmation ticks of 50 ms, a message stays up for about
// one second.
constexpr int kTimerIntervalMs = 50;
// The OM signal stability factor of levels 1 (low) to 5 (high).
constexpr double kStabilityFactors[5] = {0.970, 0.976, 0.982, 0.988, 0.994};
constexpr int kConfirmationTicks = 20;

// Tab positions in PageControl1, which must match the order of the addTab calls in the
// constructor. Hiding a tab does not renumber the others.
enum Page
{
    CalibrationPage,
    SeriesPage,
    MonitorPage,
    PasswordsPage,
    DataLogPage,
    PriorityPage,
    FoldersPage
};

// The decimals are set before the value, because a double spin box rounds its value to the
// decimals in force, two by default; 1.005 would lose its last digit.
QDoubleSpinBox* factorEdit(QWidget* parent, double minimum, double maximum, double value)
{
    auto* edit = new CheckedDoubleSpinBox(parent);
    edit->setRange(minimum, maximum);
    edit->setDecimals(3);
    edit->setSingleStep(0.001);
    edit->setValue(value);
    return edit;
}

// The range must come before the value: a fresh spin box ends at 99, so the 190 used for the
// number of PDP would be cut to 99.
QSpinBox* spinEdit(QWidget* parent, int minimum, int maximum, int value, int step = 1)
{
    auto* edit = new CheckedSpinBox(parent);
    edit->setRange(minimum, maximum);
    edit->setSingleStep(step);
    edit->setValue(value);
    return edit;
}

// Buttons are kept from being auto-default so that Enter in a line edit does not press one of
// them. The restore codes on the Passwords page are confirmed with Enter and rely on this.
QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

// An empty folder stays empty; adding the separator would turn "no folder" into the root folder.
QString folderWithSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Import folders inside the program folder are kept and shown relative to it and used in full.
std::string storedImportFolder(const QString& folder)
{
    return programRelativeFolder(folder.toStdString(), dataFolders().AppFolder);
}

QString shownImportFolder(const std::string& stored)
{
    return QString::fromStdString(programRelativeFolder(stored, dataFolders().AppFolder));
}

// Counterpart of storedImportFolder: gives the path that dialogs and imports can open, whether the
// stored text was relative to the program folder or not.
QString usableImportFolder(const std::string& stored)
{
    return QString::fromStdString(programFolderPath(stored, dataFolders().AppFolder));
}

// Fixes the order of the seven calibration values in the settings file: MFC1Size goes with the
// first calibration slot and OMOffset with the slot six further on. FormActivate and B3Click both
// use it, so reading and saving cannot drift apart. The pointers lead into the object passed in
// and are good no longer than that object.
std::array<double*, 7> calibrationValues(MonitorState::Calibration& c)
{
    return {&c.MFC1Size, &c.MFC2Size, &c.MFC1Adj, &c.MFC2Adj, &c.PressureAdj, &c.OMGain, &c.OMOffset};
}

} // namespace

// Builds the pages first and connects them afterwards, since the create functions are what fill
// the button and edit pointers used in the connections. The monitor is kept by reference and must
// outlive the window.
TFrmSetup::TFrmSetup(MonitorState& monitor, QWidget* parent) : QDialog(parent), m_monitor(monitor)
{
    setWindowTitle(QStringLiteral("Setup"));
    // Single border, no border icons, stays on top.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(634, 403);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    PageControl1 = new QTabWidget(this);
    PageControl1->addTab(createCalibrationPage(), QStringLiteral("Calibration"));
    PageControl1->addTab(createSeriesPage(), QStringLiteral("Data Log Series"));
    PageControl1->addTab(createMonitorPage(), QStringLiteral("Deposition Monitor"));
    PageControl1->addTab(createPasswordsPage(), QStringLiteral("Passwords"));
    PageControl1->addTab(createDataLogPage(), QStringLiteral("Data Log"));
    PageControl1->addTab(createPriorityPage(), QStringLiteral("Priority"));
    PageControl1->addTab(createFoldersPage(), QStringLiteral("Default Dir"));
    // The page is hidden but still built: FormActivate, saveButtons and the connections below use
    // its widgets without asking whether it is shown.
    PageControl1->setTabVisible(DataLogPage, false);
    layout->addWidget(PageControl1, 1);

    auto* bottom = new QHBoxLayout;
    Panel5 = new QLabel(this);
    Panel5->setFrameShape(QFrame::Panel);
    Panel5->setFrameShadow(QFrame::Sunken);
    Panel5->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
    Panel5->hide();
    JvXPB1 = button(QStringLiteral("Close"), this);
    bottom->addWidget(Panel5, 1);
    bottom->addStretch(0);
    bottom->addWidget(JvXPB1);
    layout->addLayout(bottom);
    // Keeps the Close button in place while the status line comes and goes.
    QSizePolicy keep = Panel5->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Panel5->setSizePolicy(keep);

    Timer1 = new FormTimer(
        kTimerIntervalMs, [this] { Timer1Timer(); }, this);
    Timer2 = new FormTimer(
        kTimerIntervalMs, [this] { Timer2Timer(); }, this);
    Timer3 = new FormTimer(
        kTimerIntervalMs, [this] { Timer3Timer(); }, this);

    connect(JvXPB1, &QPushButton::clicked, this, &TFrmSetup::JvXPB1Click);
    const std::pair<QPushButton*, void (TFrmSetup::*)()> saves[] = {
        {B3, &TFrmSetup::B3Click},
        {B2, &TFrmSetup::B2Click},
        {JvXPB7, &TFrmSetup::JvXPB7Click},
        {JvXPB9, &TFrmSetup::JvXPB9Click},
        {JvXPB10, &TFrmSetup::JvXPB10Click},
        {JvXPB11, &TFrmSetup::JvXPB11Click},
        {JvXPButton7, &TFrmSetup::JvXPButton7Click},
        {B1, &TFrmSetup::B1Click},
        {JvXPB, &TFrmSetup::JvXPBClick},
        {LocRem, &TFrmSetup::LocRemClick},
        {JvXPB4, &TFrmSetup::JvXPB4Click},
        {JvXPB5, &TFrmSetup::JvXPB5Click},
        {JvXPB6, &TFrmSetup::JvXPB6Click},
        {CompanionKeySave, &TFrmSetup::CompanionKeySaveClick},
        {B4, &TFrmSetup::B4Click},
        {B5, &TFrmSetup::B5Click},
        {JvXPButton2, &TFrmSetup::JvXPButton2Click},
        {JvXPButton4, &TFrmSetup::JvXPButton4Click},
        {JvXPButton6, &TFrmSetup::JvXPButton6Click},
        {JvXPB2, &TFrmSetup::JvXPB2Click},
        {JvXPB3, &TFrmSetup::JvXPB3Click},
        {JvXPB8, &TFrmSetup::JvXPB8Click},
        {BrowseHostButton, &TFrmSetup::BrowseHost},
    };
    // The signal's checked argument is dropped, as the handlers take no parameters.
    for (const auto& [b, handler] : saves)
        connect(b, &QPushButton::clicked, this, handler);
    for (int i = 0; i < 6; ++i)
        connect(XP[i], &QPushButton::clicked, this, [this, i] { XPClick(i); });
    const std::array<QLineEdit*, 3> folders = {JvEdit12, JvEdit13, JvEdit14};
    // The edit is copied into the lambda, so the connection does not depend on the local array,
    // which is gone when the constructor returns.
    for (int i = 0; i < 3; ++i)
        connect(BrowseFolderButtons[i], &QPushButton::clicked, this,
                [this, edit = folders[i]] { BrowseFolder(edit); });
    connect(JvxSlider1, &QSlider::valueChanged, this, &TFrmSetup::JvxSlider1Change);
    // The two sizes and five factors share one handler that copies the whole set into the monitor,
    // so it does not matter which of them changed.
    connect(MFC1Size, &QSpinBox::valueChanged, this, &TFrmSetup::liveCalibrationChanged);
    connect(MFC2Size, &QSpinBox::valueChanged, this, &TFrmSetup::liveCalibrationChanged);
    for (QDoubleSpinBox* edit : {MFC1adj, MFC2adj, CPadj, OMG, OMO}) {
        connect(edit, &QDoubleSpinBox::valueChanged, this, &TFrmSetup::liveCalibrationChanged);
        edit->installEventFilter(this);
    }
    // Key releases run the credential checks and the restore-code handling.
    for (QLineEdit* edit : AccountEdits)
        edit->installEventFilter(this);
    for (QLineEdit* edit : {JvEdit1, JvEdit2, JvEdit12, JvEdit13, JvEdit14})
        edit->installEventFilter(this);
    for (QLineEdit* edit : JvVE)
        edit->installEventFilter(this);
}

QWidget* TFrmSetup::createCalibrationPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    MFC1Size = spinEdit(page, 10, 500, 100, 10);
    MFC2Size = spinEdit(page, 10, 500, 100, 10);
    MFC1adj = factorEdit(page, 0.5, 1.5, 1.0);
    MFC2adj = factorEdit(page, 0.5, 1.5, 1.0);
    CPadj = factorEdit(page, 10.0, 12.0, 11.0);
    OMG = factorEdit(page, 0.1, 99.9, 1.0);
    OMO = factorEdit(page, -10.0, 10.0, 0.0);
    // Label and edit are paired here so that the loop lays them out together; the order on screen
    // has no bearing on the settings slots.
    const std::pair<const char*, QWidget*> rows[] = {
        {"Mass Flow Controller 1 size [sccm]", MFC1Size},
        {"Mass Flow Controller 2 size [sccm]", MFC2Size},
        {"Mass Flow Controller 1 adjustment factor", MFC1adj},
        {"Mass Flow Controller 2 adjustment factor", MFC2adj},
        {"Chamber Pressure adjustment factor", CPadj},
        {"Optical Monitor gain", OMG},
        {"Optical Monitor offset", OMO},
    };
    int row = 0;
    for (const auto& [text, edit] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(text), page), row, 0);
        edit->setMinimumWidth(110);
        grid->addWidget(edit, row++, 1);
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    B3 = button(QStringLiteral("Save"), page);
    buttons->addStretch();
    buttons->addWidget(B3);
    layout->addLayout(buttons);
    return page;
}

QWidget* TFrmSetup::createSeriesPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(1);
    for (int i = 0; i < 19; ++i) {
        CB[i] = new QCheckBox(
            QStringLiteral("%1. %2  Plot").arg(i + 1).arg(QString::fromLatin1(kSeriesNames[i])), page);
        // Ten boxes go into a column: index 12, captioned 13, lands in row 2 of the second column.
        grid->addWidget(CB[i], i % 10, i / 10);
    }
    layout->addLayout(grid);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    B2 = button(QStringLiteral("Save"), page);
    buttons->addStretch();
    buttons->addWidget(B2);
    layout->addLayout(buttons);
    return page;
}

QWidget* TFrmSetup::createMonitorPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    PageControl2 = new QTabWidget(page);
    layout->addWidget(PageControl2);

    // Optical Monitor.
    auto* om = new QWidget(PageControl2);
    auto* omGrid = new QGridLayout(om);
    // A slider holds whole numbers, so it works in hundredths of a quarter wave: 30 to 60 stands
    // for 0.30 to 0.60, and the initial 40 for 0.40.
    JvxSlider1 = new QSlider(Qt::Horizontal, om);
    JvxSlider1->setRange(30, 60);
    JvxSlider1->setValue(40);
    JvEdit11 = new QLineEdit(om);
    JvEdit11->setReadOnly(true);
    JvEdit11->setAlignment(Qt::AlignCenter);
    JvEdit11->setMaximumWidth(100);
    JvXPB7 = button(QStringLiteral("Save"), om);
    JvXPB8 = button(QStringLiteral("Reset"), om);
    // The range given here is provisional. JvxSlider1Change replaces it with limits that depend on
    // the minimum thickness.
    SpinE1 = spinEdit(om, 20, 40, 30);
    SpinE2 = spinEdit(om, 1, 6, 2);
    SpinE3 = spinEdit(om, 140, 240, 190);
    // The level is used as a table position in JvXPButton7Click, so this range has to agree with
    // the five stability factors.
    SpinE4 = spinEdit(om, 1, 5, 3);
    JvXPB9 = button(QStringLiteral("Save"), om);
    JvXPB10 = button(QStringLiteral("Save"), om);
    JvXPB11 = button(QStringLiteral("Save"), om);
    JvXPButton7 = button(QStringLiteral("Save"), om);
    omGrid->addWidget(new QLabel(QStringLiteral("Minimum layer optical thickness [QWOT]"), om), 0, 0);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(JvxSlider1, 1);
    sliderRow->addWidget(JvEdit11);
    omGrid->addLayout(sliderRow, 0, 1);
    auto* sliderButtons = new QHBoxLayout;
    sliderButtons->addWidget(JvXPB8);
    sliderButtons->addWidget(JvXPB7);
    omGrid->addLayout(sliderButtons, 0, 2);
    const std::tuple<const char*, QSpinBox*, QPushButton*> rows[] = {
        {"PDP Quarter Wave Time Segment [%]", SpinE1, JvXPB9},
        {"Polynomial Extrapolation Factor", SpinE2, JvXPB10},
        {"Maximum number of PDP", SpinE3, JvXPB11},
        {"OM Signal Stability (Low=1 ... High=5)", SpinE4, JvXPButton7},
    };
    // Row 0 holds the slider, so the spin rows start at 1. After the loop, row is the first free
    // one and takes the stretch.
    int row = 1;
    for (const auto& [text, edit, save] : rows) {
        omGrid->addWidget(new QLabel(QString::fromLatin1(text), om), row, 0);
        edit->setMaximumWidth(80);
        omGrid->addWidget(edit, row, 1);
        omGrid->addWidget(save, row++, 2, Qt::AlignRight);
    }
    omGrid->setRowStretch(row, 1);
    PageControl2->addTab(om, QStringLiteral("Optical Monitor"));

    // User I/O Assignments.
    auto* io = new QWidget(PageControl2);
    auto* ioGrid = new QGridLayout(io);
    for (int i = 0; i < 6; ++i) {
        JvVE[i] = new QLineEdit(io);
        JvVE[i]->setMaxLength(14);
        JvVE[i]->setAlignment(Qt::AlignCenter);
        XP[i] = button(QStringLiteral("Reset"), io);
        ioGrid->addWidget(new QLabel(QStringLiteral("User Output %1 name").arg(i + 1), io), i, 0);
        ioGrid->addWidget(JvVE[i], i, 1);
        ioGrid->addWidget(XP[i], i, 2);
    }
    JvXPB = button(QStringLiteral("Save"), io);
    ioGrid->setColumnStretch(3, 1);
    ioGrid->setRowStretch(6, 1);
    ioGrid->addWidget(JvXPB, 7, 3, Qt::AlignRight);
    PageControl2->addTab(io, QStringLiteral("User I/O Assignments"));

    // Communication.
    auto* comm = new QWidget(PageControl2);
    auto* commLayout = new QVBoxLayout(comm);
    RG_LocRem = new QButtonGroup(comm);
    const char* const modes[] = {
        "Local Communication with the VCX-20 Controller (through the VCX-20 OPC Server)",
        "Remote Communication with the VCX-20 Controller (through the Stratavue OPC Server)"};
    auto* modeBox = new QGroupBox(comm);
    auto* modeLayout = new QVBoxLayout(modeBox);
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(modes[i]), modeBox);
        // The button id is the communication mode itself: it is stored in the settings, kept in
        // the monitor and used by FormActivate to find the button again.
        RG_LocRem->addButton(radio, i);
        modeLayout->addWidget(radio);
    }
    // Gives a defined choice in case FormActivate later meets a mode that has no button.
    RG_LocRem->button(0)->setChecked(true);
    commLayout->addWidget(modeBox);
    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(new QLabel(QStringLiteral("Host (computer) name"), comm));
    RemHost = new QLineEdit(comm);
    RemHost->setMaxLength(15);
    RemHost->setReadOnly(true);
    // The name is set through "Browse the Network"; the field looks as read-only as it is.
    RemHost->setFocusPolicy(Qt::NoFocus);
    QPalette readOnly = RemHost->palette();
    readOnly.setColor(QPalette::Base, readOnly.color(QPalette::Window));
    RemHost->setPalette(readOnly);
    RemHost->setToolTip(QStringLiteral("Set with \"Browse the Network\""));
    RemHost->setPlaceholderText(QStringLiteral("Browse the Network"));
    RemHost->setAlignment(Qt::AlignCenter);
    RemHost->setMaximumWidth(160);
    hostRow->addWidget(RemHost);
    BrowseHostButton = button(QStringLiteral("Browse the Network"), comm);
    hostRow->addWidget(BrowseHostButton);
    hostRow->addStretch();
    commLayout->addLayout(hostRow);
    commLayout->addStretch();
    auto* commButtons = new QHBoxLayout;
    LocRem = button(QStringLiteral("Save"), comm);
    commButtons->addStretch();
    commButtons->addWidget(LocRem);
    commLayout->addLayout(commButtons);
    PageControl2->addTab(comm, QStringLiteral("Communication"));
    return page;
}

QWidget* TFrmSetup::createPasswordsPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(3);
    auto* restore = new QGroupBox(QStringLiteral("Restore default ADMIN User name and Password"), page);
    auto* restoreGrid = new QGridLayout(restore);
    restoreGrid->setVerticalSpacing(2);
    restoreGrid->addWidget(
        new QLabel(QStringLiteral("Press \"Restore\", type the restore code and press Enter."), restore), 0,
        0, 1, 3);
    JvXPB2 = button(QStringLiteral("Restore"), restore);
    JvXPB3 = button(QStringLiteral("Restore"), restore);
    JvEdit1 = new QLineEdit(restore);
    JvEdit2 = new QLineEdit(restore);
    for (QLineEdit* edit : {JvEdit1, JvEdit2}) {
        edit->setMaxLength(4);
        edit->setAlignment(Qt::AlignCenter);
        // The codes are limited to four digits twice over, by length and by validator, so letters
        // are rejected while typing.
        edit->setMaximumWidth(70);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edit));
    }
    // Both restores on one row, so that the page keeps room for the access key's note.
    restoreGrid->addWidget(new QLabel(QStringLiteral("ADMIN User name"), restore), 1, 0);
    restoreGrid->addWidget(JvXPB2, 1, 1);
    restoreGrid->addWidget(JvEdit1, 1, 2);
    restoreGrid->addWidget(new QLabel(QStringLiteral("ADMIN Password"), restore), 1, 4);
    restoreGrid->addWidget(JvXPB3, 1, 5);
    restoreGrid->addWidget(JvEdit2, 1, 6);
    restoreGrid->setColumnStretch(3, 1);
    restoreGrid->setColumnStretch(7, 1);
    layout->addWidget(restore);

    auto* accounts = new QGroupBox(QStringLiteral("User names and Passwords"), page);
    auto* grid = new QGridLayout(accounts);
    grid->setVerticalSpacing(2);
    // Name and password alternate, starting with the default pair. The code addresses these fields
    // as JvEditAccount 3 and 4 for the default pair, 5 and 6 for ADMIN, 7 and 8 for User 1, 9 and
    // 10 for User 2.
    const char* const prompts[8] = {"Enter default User name", "Enter default Password",
                                    "Enter ADMIN User name",   "Enter ADMIN Password",
                                    "Enter User 1 name",       "Enter User 1 Password",
                                    "Enter User 2 name",       "Enter User 2 Password"};
    for (int i = 0; i < 8; ++i) {
        AccountEdits[i] = new QLineEdit(accounts);
        AccountEdits[i]->setMaxLength(20);
        AccountEdits[i]->setAlignment(Qt::AlignCenter);
        if (i % 2 == 1) {
            AccountEdits[i]->setEchoMode(QLineEdit::Password);
            AccountEdits[i]->setStyleSheet(QStringLiteral("lineedit-password-character: 120;"));
        }
        // Two prompts share a row, each taking a label column and an edit column: index 5 gives
        // row 2, with its label in column 2 and its edit in column 3.
        grid->addWidget(new QLabel(QString::fromLatin1(prompts[i]), accounts), i / 2, (i % 2) * 2);
        grid->addWidget(AccountEdits[i], i / 2, (i % 2) * 2 + 1);
    }
    JvXPB4 = button(QStringLiteral("Save"), accounts);
    JvXPB5 = button(QStringLiteral("Save"), accounts);
    JvXPB6 = button(QStringLiteral("Save"), accounts);
    // The rows of ADMIN, User 1 and User 2 get a Save. The default pair in row 0 has none, because
    // it is entered just to unlock the others.
    grid->addWidget(JvXPB4, 1, 4);
    grid->addWidget(JvXPB5, 2, 4);
    grid->addWidget(JvXPB6, 3, 4);
    layout->addWidget(accounts);

    // The companion server's access key: set by an administrator once the ADMIN (or default) name
    // and password above have been entered.
    auto* key = new QGroupBox(QStringLiteral("Companion Access Key"), page);
    auto* keyGrid = new QGridLayout(key);
    CompanionKeyEdit = new QLineEdit(key);
    CompanionKeyEdit->setObjectName(QStringLiteral("CompanionKeyEdit"));
    CompanionKeyEdit->setMaxLength(64);
    // Stays disabled until one of the credential checks calls allowKeySave; FormActivate locks it
    // again at the next showing.
    CompanionKeyEdit->setEnabled(false);
    CompanionKeyEdit->setToolTip(QStringLiteral("12 to 64 characters: letters, digits, \"-\", \"_\" and \".\""));
    CompanionKeySave = button(QStringLiteral("Save"), key);
    CompanionKeySave->setObjectName(QStringLiteral("CompanionKeySave"));
    auto* keyNote = CompanionKeyNote = new QLabel(
        QStringLiteral("Remote monitors send START, RESET and STOP only with this key, the same on both "
                       "computers (12 to 64 letters, digits, \"-\", \"_\" or \".\"). Enter the ADMIN user name and "
                       "password above first; a new key counts once the companion server and the monitor start "
                       "next."),
        key);
    keyNote->setWordWrap(true);
    // Its three lines are kept whole: the other rows give way first.
    keyNote->setMinimumHeight(3 * keyNote->fontMetrics().lineSpacing() + 2);
    keyGrid->addWidget(new QLabel(QStringLiteral("Access key"), key), 0, 0);
    keyGrid->addWidget(CompanionKeyEdit, 0, 1);
    keyGrid->addWidget(CompanionKeySave, 0, 2);
    keyGrid->addWidget(keyNote, 1, 0, 1, 3);
    keyGrid->setColumnStretch(1, 1);
    layout->addWidget(key);
    layout->addStretch();
    return page;
}

QWidget* TFrmSetup::createDataLogPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    DLog = new QButtonGroup(page);
    const char* const options[] = {"Disable Data Logging", "Enable Data Logging only when Process is Running",
                                   "Enable Data Logging only when Process is Running before Process End"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(options[i]), page);
        // The button ids are the DataLogMode values that B4Click saves and FormActivate looks up.
        DLog->addButton(radio, i);
        layout->addWidget(radio);
    }
    B4 = button(QStringLiteral("Save"), page);
    layout->addWidget(B4, 0, Qt::AlignRight);
    EDLFcb = new QCheckBox(QStringLiteral(" Enable Data Log Files"), page);
    B1 = button(QStringLiteral("Save"), page);
    EDLFcb->hide();
    B1->hide();
    layout->addStretch();
    return page;
}

QWidget* TFrmSetup::createPriorityPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    PriorityBox = new QGroupBox(QStringLiteral("Process Priority"), page);
    auto* boxLayout = new QVBoxLayout(PriorityBox);
    Priority = new QButtonGroup(PriorityBox);
    const char* const options[] = {"Realtime", "High", "Normal"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(options[i]), PriorityBox);
        Priority->addButton(radio, i);
        boxLayout->addWidget(radio);
    }
    // Normal is the fallback: FormActivate leaves this choice alone while the link is up or when
    // the stored priority has no button.
    Priority->button(2)->setChecked(true);
    layout->addWidget(PriorityBox);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    B5 = button(QStringLiteral("Save"), page);
    buttons->addStretch();
    buttons->addWidget(B5);
    layout->addLayout(buttons);
    return page;
}

QWidget* TFrmSetup::createFoldersPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* tabs = new QTabWidget(page);
    auto* csv = new QWidget(tabs);
    auto* grid = new QGridLayout(csv);
    const char* const titles[] = {"Import Design Spectrum file Default Dir",
                                  "Import Material Spectrum file Default Dir",
                                  "Import Design file Default Dir"};
    JvEdit12 = new QLineEdit(csv);
    JvEdit13 = new QLineEdit(csv);
    JvEdit14 = new QLineEdit(csv);
    JvXPButton2 = button(QStringLiteral("Save"), csv);
    JvXPButton4 = button(QStringLiteral("Save"), csv);
    JvXPButton6 = button(QStringLiteral("Save"), csv);
    const std::array<QLineEdit*, 3> edits = {JvEdit12, JvEdit13, JvEdit14};
    const std::array<QPushButton*, 3> saves = {JvXPButton2, JvXPButton4, JvXPButton6};
    for (int i = 0; i < 3; ++i) {
        // The fields are filled by Browse, not typed, so their text has already passed through
        // storedImportFolder.
        edits[i]->setReadOnly(true);
        edits[i]->setMaxLength(255);
        BrowseFolderButtons[i] = button(QStringLiteral("Browse the Network"), csv);
        // Each folder takes two grid rows, the title at 2i and the edit with its buttons at 2i +
        // 1. Row 6 is the first free one and takes the stretch.
        grid->addWidget(new QLabel(QString::fromLatin1(titles[i]), csv), i * 2, 0, 1, 3);
        grid->addWidget(edits[i], i * 2 + 1, 0);
        grid->addWidget(BrowseFolderButtons[i], i * 2 + 1, 1);
        grid->addWidget(saves[i], i * 2 + 1, 2);
    }
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(6, 1);
    tabs->addTab(csv, QStringLiteral("Import CSV files"));
    layout->addWidget(tabs);
    return page;
}

void TFrmSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Looks at events before the watched edit gets them and then passes them on. A step size set here
// is therefore already in force when the spin box handles that same key or mouse press.
bool TFrmSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Arrow keys step the factor edits by 0.1, the spin buttons by 0.001.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (auto* edit = qobject_cast<QDoubleSpinBox*>(watched);
            edit && (key == Qt::Key_Up || key == Qt::Key_Down))
            edit->setSingleStep(0.1);
    } else if (event->type() == QEvent::MouseButtonPress) {
        if (auto* edit = qobject_cast<QDoubleSpinBox*>(watched))
            edit->setSingleStep(0.001);
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == JvEdit1)
            JvEdit1KeyUp(key);
        else if (watched == JvEdit2)
            JvEdit2KeyUp(key);
        else if (watched == JvEditAccount(3) || watched == JvEditAccount(4))
            DefaultAdminKeyUp();
        else if (qobject_cast<QLineEdit*>(watched) != nullptr)
            AdminKeyUp();
    }
    return QDialog::eventFilter(watched, event);
}

// --- showing and closing ---------------------------------------------------------------------

void TFrmSetup::FormActivate()
{
    for (int page : {SeriesPage, MonitorPage, PasswordsPage})
        PageControl1->setTabVisible(page, SetupPagesShown);
    PageControl1->setCurrentIndex(CalibrationPage);

    m_nameRestoreTicks = m_passwordRestoreTicks = m_confirmationTicks = 0;
    m_nameRestoreArmed = m_passwordRestoreArmed = false;
    Panel5->hide();
    JvEdit1->clear();
    JvEdit2->clear();
    stopTimers();
    for (QLineEdit* edit : AccountEdits)
        edit->clear();
    // The User 1 and User 2 fields stay locked until the default or the ADMIN credentials have
    // been entered.
    for (int n = 7; n <= 10; ++n)
        JvEditAccount(n)->setEnabled(false);
    m_adminSaveAllowed = m_userSavesAllowed = m_keySaveAllowed = false;
    CompanionKeyEdit->clear();
    CompanionKeyEdit->setEnabled(false);

    MonitorState& g = m_monitor;
    SettingsFile settings;
    try {
        settings = readSettingsFile(settingsFilePath());
        // These slots lie one after another. Positions 0 and 1 are the default name and password,
        // 2 and 3 those of ADMIN, and the two credential checks rely on that order.
        for (std::size_t i = 0; i < m_storedAccounts.size(); ++i)
            m_storedAccounts[i] = QString::fromStdString(settings.text(SettingsSlot::DefaultAdminName + i));
        EDLFcb->setChecked(settings.flag(SettingsSlot::DataLogFilesEnabled));
        m_minThicknessSlotText =
            QString::fromStdString(settings.text(SettingsSlot::MinLayerOpticalThickness));
        m_segmentSlotValue = settings.integer(SettingsSlot::PDPQuarterWaveSegment);
        // Needs the two slot values read just above. It moves the slider, sets the limits of the
        // PDP segment and then the segment itself.
        JvXPB8Click();
        SpinE2->setValue(settings.integer(SettingsSlot::PolyExtrapolationFactor));
        SpinE3->setValue(settings.integer(SettingsSlot::MaxPDPCount));
        SpinE4->setValue(settings.integer(SettingsSlot::OMSignalStability));
        for (std::size_t i = 0; i < CB.size(); ++i)
            CB[i]->setChecked(settings.flag(SettingsSlot::FirstDataLogSeriesPlot + i));
        // The stored calibration is written straight into the running monitor, through pointers in
        // slot order; the edits pick it up from there further down.
        const auto live = calibrationValues(g.MonitorCalibration);
        for (std::size_t i = 0; i < live.size(); ++i)
            *live[i] = settings.real(SettingsSlot::FirstCalibrationValue + i);
        JvEdit12->setText(shownImportFolder(settings.text(SettingsSlot::ImportDesignSpectrumDir)));
        JvEdit13->setText(shownImportFolder(settings.text(SettingsSlot::ImportMaterialSpectrumDir)));
        JvEdit14->setText(shownImportFolder(settings.text(SettingsSlot::ImportDesignDir)));
        for (std::size_t i = 0; i < JvVE.size(); ++i)
            JvVE[i]->setText(QString::fromStdString(settings.text(SettingsSlot::FirstUserOutputName + i)));
        g.CommMode = communicationMode(settings);
    } catch (const StratavueError& e) {
        // Settings not reached before the error keep their earlier values in the edits, and the
        // rest of the window is still set up from the monitor's present state.
        showError(QString::fromStdString(e.what()), this);
    }

    // The edits show the live calibration; loading them does not count as an edit.
    m_loading = true;
    // Without the m_loading guard, the first setValue would run liveCalibrationChanged, which
    // copies the whole set of edits. A stored second size of 150 would then be overwritten by the
    // 100 still standing in its edit before the next line could read it. Sizes are rounded because
    // their spin boxes hold whole numbers.
    MFC1Size->setValue(static_cast<int>(std::lround(g.MonitorCalibration.MFC1Size)));
    MFC2Size->setValue(static_cast<int>(std::lround(g.MonitorCalibration.MFC2Size)));
    MFC1adj->setValue(g.MonitorCalibration.MFC1Adj);
    MFC2adj->setValue(g.MonitorCalibration.MFC2Adj);
    CPadj->setValue(g.MonitorCalibration.PressureAdj);
    OMG->setValue(g.MonitorCalibration.OMGain);
    OMO->setValue(g.MonitorCalibration.OMOffset);
    m_loading = false;
    // From here on this is the state that done() returns to, until B3Click replaces it with saved
    // values.
    CalibrationBackup = g.MonitorCalibration;

    // A group returns null for an id it does not have, so an unknown stored mode leaves the choice
    // as it was.
    if (QAbstractButton* option = DLog->button(g.DataLogMode))
        option->setChecked(true);
    if (!g.LinkUp) {
        if (QAbstractButton* option = Priority->button(g.MonitorProcessPriority))
            option->setChecked(true);
    }
    // The priority can be changed while the link is down; with the link up the choices are greyed
    // out.
    PriorityBox->setEnabled(!g.LinkUp);
    if (QAbstractButton* mode = RG_LocRem->button(g.CommMode))
        mode->setChecked(true);
    RemHost->setText(QString::fromStdString(g.RemoteHostName));
    // Comes last so that the account and key Saves follow the flags cleared above, and so that a
    // confirmation cut short by closing does not leave the buttons locked.
    EnableButtons();
}

void TFrmSetup::stopTimers()
{
    Timer1->setEnabled(false);
    Timer2->setEnabled(false);
    Timer3->setEnabled(false);
}

void TFrmSetup::JvXPB1Click()
{
    stopTimers();
    reject();
}

// Reached by any way of ending the dialog, so the calibration is put back even when the window is
// not closed through its button. After a successful B3Click the backup equals the saved values,
// and putting it back changes nothing.
void TFrmSetup::done(int result)
{
    // Unsaved calibration changes are undone in the running monitor; the host name is taken.
    stopTimers();
    m_monitor.MonitorCalibration = CalibrationBackup;
    m_monitor.RemoteHostName = RemHost->text().toStdString();
    QDialog::done(result);
}

// The list that DisableButtons and EnableButtons go through. A new Save has to be added here, or
// it stays clickable while a confirmation is showing.
std::vector<QPushButton*> TFrmSetup::saveButtons() const
{
    return {B3,     B2,     JvXPB7, JvXPB9, JvXPB10, JvXPB11,     JvXPButton7, B1,          JvXPB,
            LocRem, JvXPB4, JvXPB5, JvXPB6, B4,      B5,          JvXPButton2, JvXPButton4, JvXPButton6,
            CompanionKeySave};
}

// Close is locked too, so it cannot be pressed while a confirmation is up. Timer3Timer, or save()
// after a failed write, releases the buttons again.
void TFrmSetup::DisableButtons()
{
    JvXPB1->setEnabled(false);
    for (QPushButton* b : saveButtons())
        b->setEnabled(false);
}

// Enables the whole list first and then corrects the account and key Saves, so the corrections
// have to stay below the loop.
void TFrmSetup::EnableButtons()
{
    JvXPB1->setEnabled(true);
    for (QPushButton* b : saveButtons())
        b->setEnabled(true);
    // The account Saves stay as the credential checks left them.
    JvXPB4->setEnabled(m_adminSaveAllowed);
    JvXPB5->setEnabled(m_userSavesAllowed);
    JvXPB6->setEnabled(m_userSavesAllowed);
    CompanionKeySave->setEnabled(m_keySaveAllowed);
}

// --- status line and Saves -------------------------------------------------------------------

void TFrmSetup::showStatus(const QString& text)
{
    Panel5->setText(text);
    Panel5->show();
}

// Starts the count anew, so a message gets its full time even if another one was still showing.
// Timer3Timer ends it by hiding the line and enabling the buttons.
void TFrmSetup::startConfirmation(const QString& text)
{
    showStatus(text);
    m_confirmationTicks = 0;
    Timer3->setEnabled(true);
}

// Turns a failed change into a message and a return value. Callers use the result to decide
// whether the running program may take over the new value.
bool TFrmSetup::writeSettings(const std::function<void(SettingsFile&)>& change)
{
    try {
        changeSettingsFile(settingsFilePath(), change);
        return true;
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
        return false;
    }
}

// Common path of the Saves. True means that the file has been written and the confirmation
// started; callers update the monitor or the globals on that result, so the running values do not
// get ahead of the file. A call during a running confirmation is ignored.
bool TFrmSetup::save(const std::function<void(SettingsFile&)>& change, const QString& confirmation)
{
    if (Timer3->isEnabled())
        return false;
    DisableButtons();
    if (!writeSettings(change)) {
        // The window stays usable and the file as it was.
        EnableButtons();
        return false;
    }
    startConfirmation(confirmation);
    return true;
}

void TFrmSetup::Timer3Timer()
{
    // A tick that arrives after the timer was switched off must not count or bring the line back.
    if (!Timer3->isEnabled())
        return;
    ++m_confirmationTicks;
    Panel5->show();
    // On the twentieth tick the message goes and the buttons return. EnableButtons also picks up
    // permissions granted while the confirmation was running.
    if (m_confirmationTicks >= kConfirmationTicks) {
        Panel5->hide();
        Timer3->setEnabled(false);
        EnableButtons();
    }
}

// Lets a calibration change act on the running monitor while the user is still trying values. The
// change lasts until done(), unless B3Click has made it the new backup.
void TFrmSetup::liveCalibrationChanged()
{
    if (m_loading)
        return;
    MonitorState::Calibration& c = m_monitor.MonitorCalibration;
    c.MFC1Size = MFC1Size->value();
    c.MFC2Size = MFC2Size->value();
    c.MFC1Adj = MFC1adj->value();
    c.MFC2Adj = MFC2adj->value();
    c.PressureAdj = CPadj->value();
    c.OMGain = OMG->value();
    c.OMOffset = OMO->value();
}

// Collects the edits in a local set, so the settings file receives exactly what the monitor and
// the backup get afterwards.
void TFrmSetup::B3Click()
{
    MonitorState::Calibration values;
    values.MFC1Size = MFC1Size->value();
    values.MFC2Size = MFC2Size->value();
    values.MFC1Adj = MFC1adj->value();
    values.MFC2Adj = MFC2adj->value();
    values.PressureAdj = CPadj->value();
    values.OMGain = OMG->value();
    values.OMOffset = OMO->value();
    const auto fields = calibrationValues(values);
    const bool saved = save(
        [&](SettingsFile& s) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                s.setReal(SettingsSlot::FirstCalibrationValue + i, *fields[i]);
        },
        QStringLiteral(" Calibration Data have been saved."));
    if (saved) {
        m_monitor.MonitorCalibration = values;
        // Without this, done() would bring back the calibration from before the save.
        CalibrationBackup = values;
    }
}

void TFrmSetup::B2Click()
{
    save(
        [this](SettingsFile& s) {
            for (std::size_t i = 0; i < CB.size(); ++i)
                s.setFlag(SettingsSlot::FirstDataLogSeriesPlot + i, CB[i]->isChecked());
        },
        QStringLiteral(" Data Logging Plot Options have been saved."));
}

void TFrmSetup::JvXPB7Click()
{
    // Four characters are enough for a text such as "0.40"; file, message and running value all
    // come from this same shortened text.
    const QString text = JvEdit11->text().left(4);
    double value = 0.0;
    // Parsed before saving, but used after it: save() stands first in the condition below, and the
    // running value changes when both have succeeded.
    const bool parsed = parseNumber(text.toStdString(), value);
    if (save([&](SettingsFile& s) { s.setText(SettingsSlot::MinLayerOpticalThickness, text.toStdString()); },
             QStringLiteral(" Minimum layer optical thickness has been set to ") + text +
                 QStringLiteral(" QW.")) &&
        parsed)
        mainGlobals().MinLayerQuarterWaves = value;
}

void TFrmSetup::JvXPB9Click()
{
    save([this](SettingsFile& s) { s.setInteger(SettingsSlot::PDPQuarterWaveSegment, SpinE1->value()); },
         QStringLiteral(" PDP Quarter Wave Time Segment [%] has been saved."));
}

void TFrmSetup::JvXPB10Click()
{
    save([this](SettingsFile& s) { s.setInteger(SettingsSlot::PolyExtrapolationFactor, SpinE2->value()); },
         QStringLiteral(" Polynomial Extrapolation Factor has been saved."));
}

void TFrmSetup::JvXPB11Click()
{
    // Read once, so the file and the monitor get the same number even if the box changes later.
    const int value = SpinE3->value();
    if (save([&](SettingsFile& s) { s.setInteger(SettingsSlot::MaxPDPCount, value); },
             QStringLiteral(" The maximum number of PDP has been saved.")))
        m_monitor.MaxPDP = value;
}

void TFrmSetup::JvXPButton7Click()
{
    const int level = SpinE4->value();
    if (save([&](SettingsFile& s) { s.setInteger(SettingsSlot::OMSignalStability, level); },
             QStringLiteral(" The OM Signal Stability has been saved.")))
        m_monitor.OMStabilityFactor = kStabilityFactors[level - 1];
}

void TFrmSetup::B1Click()
{
    save([this](SettingsFile& s) { s.setFlag(SettingsSlot::DataLogFilesEnabled, EDLFcb->isChecked()); },
         QStringLiteral(" Data Log File Save Option has been set."));
}

void TFrmSetup::JvXPBClick()
{
    // Needed here although save() has the same test, because the branch for blank names starts a
    // confirmation without going through save().
    if (Timer3->isEnabled())
        return;
    std::array<QString, 6> names;
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = JvVE[i]->text();
    // A blank name rejects the whole set and nothing is written. The message uses the confirmation
    // timer, so the buttons are locked for its duration and come back by themselves.
    if (firstBlankName(names)) {
        DisableButtons();
        startConfirmation(QStringLiteral(" User I/O name cannot be an empty string."));
        return;
    }
    if (save(
            [&](SettingsFile& s) {
                for (std::size_t i = 0; i < names.size(); ++i)
                    s.setText(SettingsSlot::FirstUserOutputName + i, names[i].toStdString());
            },
            QStringLiteral(" User I/O Assignments have been saved.")))
        for (std::size_t i = 0; i < names.size(); ++i)
            m_monitor.UserIONames[i] = names[i].toStdString();
}

// Puts a default name into the edit, User_OUT_1 for index 0. It takes effect in the file and the
// monitor when the assignments are saved.
void TFrmSetup::XPClick(int index)
{
    JvVE[index]->setText(QStringLiteral("User_OUT_%1").arg(index + 1));
}

void TFrmSetup::LocRemClick()
{
    // checkedId is -1 when no button is checked; the first mode is taken in that case.
    const int mode = std::max(0, RG_LocRem->checkedId());
    const QString host = RemHost->text();
    if (save(
            [&](SettingsFile& s) {
                // Mode and host go into one change, so the file does not get one without the other
                // through two separate writes.
                s.setInteger(SettingsSlot::CommunicationMode, mode);
                s.setText(SettingsSlot::RemoteHost, host.toStdString());
            },
            QStringLiteral(" Local/Remote Communication has been set."))) {
        m_monitor.CommMode = mode;
        m_monitor.RemoteHostName = host.toStdString();
    }
}

void TFrmSetup::JvXPB4Click()
{
    save(
        [this](SettingsFile& s) {
            // Fields 5 and 6 now hold new credentials. The unlocking check cleared them first, so
            // they do not still contain the text used for an earlier check.
            s.setText(SettingsSlot::AdminName, JvEditAccount(5)->text().toStdString());
            s.setText(SettingsSlot::AdminPassword, JvEditAccount(6)->text().toStdString());
        },
        QStringLiteral(" Administrator User name and Password have been set."));
}

void TFrmSetup::CompanionKeySaveClick()
{
    // Tested here as well as on the button, so a call from elsewhere cannot store a key before
    // credentials were accepted.
    if (!m_keySaveAllowed)
        return;
    const std::string key = CompanionKeyEdit->text().toStdString();
    // An empty result means that the key is acceptable. Otherwise the reason is shown and the text
    // stays in place for correction, with the file untouched.
    if (const std::string problem = companionAccessKeyProblem(key); !problem.empty()) {
        showError(QString::fromStdString(problem), this);
        CompanionKeyEdit->setFocus();
        return;
    }
    if (save([&](SettingsFile& s) { s.setText(SettingsSlot::CompanionAccessKey, key); },
             QStringLiteral(" Companion access key has been set.")))
        CompanionKeyEdit->clear();
}

void TFrmSetup::JvXPB5Click()
{
    save(
        [this](SettingsFile& s) {
            s.setText(SettingsSlot::User1Name, JvEditAccount(7)->text().toStdString());
            s.setText(SettingsSlot::User1Password, JvEditAccount(8)->text().toStdString());
        },
        QStringLiteral(" User 1 name and Password have been set."));
}

void TFrmSetup::JvXPB6Click()
{
    save(
        [this](SettingsFile& s) {
            s.setText(SettingsSlot::User2Name, JvEditAccount(9)->text().toStdString());
            s.setText(SettingsSlot::User2Password, JvEditAccount(10)->text().toStdString());
        },
        QStringLiteral(" User 2 name and Password have been set."));
}

void TFrmSetup::B4Click()
{
    // The data-log option neither waits for a confirmation nor locks the buttons.
    const int option = std::max(0, DLog->checkedId());
    // Uses writeSettings directly, so the buttons stay enabled. The monitor's mode changes after a
    // successful write, as with the other Saves.
    if (writeSettings([&](SettingsFile& s) { s.setInteger(SettingsSlot::DataLogTimeOption, option); })) {
        m_monitor.DataLogMode = option;
        startConfirmation(QStringLiteral(" Data Logging Time Options have been saved."));
    }
}

void TFrmSetup::B5Click()
{
    const int index = std::max(0, Priority->checkedId());
    if (save([&](SettingsFile& s) { s.setInteger(SettingsSlot::ProcessPriority, index); },
             QStringLiteral(" Process Priority Options have been saved."))) {
        m_monitor.MonitorProcessPriority = index;
        applyProcessPriority(index); // a refusal by the system leaves the priority as it was
    }
}

void TFrmSetup::JvXPButton2Click()
{
    // The folder is converted before saving, so a path inside the program folder is written
    // relative to it. The globals receive the full path again, ready for the import dialogs.
    const std::string folder = storedImportFolder(JvEdit12->text());
    if (save([&](SettingsFile& s) { s.setText(SettingsSlot::ImportDesignSpectrumDir, folder); },
             QStringLiteral(" Import Design Spectrum file Default Dir has been set.")))
        mainGlobals().DesignSpectrumImportFolder = usableImportFolder(folder);
}

void TFrmSetup::JvXPButton4Click()
{
    const std::string folder = storedImportFolder(JvEdit13->text());
    if (save([&](SettingsFile& s) { s.setText(SettingsSlot::ImportMaterialSpectrumDir, folder); },
             QStringLiteral(" Import Material Spectrum file Default Dir has been set.")))
        mainGlobals().MaterialSpectrumImportFolder = usableImportFolder(folder);
}

void TFrmSetup::JvXPButton6Click()
{
    const std::string folder = storedImportFolder(JvEdit14->text());
    if (save([&](SettingsFile& s) { s.setText(SettingsSlot::ImportDesignDir, folder); },
             QStringLiteral(" Import Design file Default Dir has been set.")))
        mainGlobals().DesignCsvImportFolder = usableImportFolder(folder);
}

// --- optical monitor limits --------------------------------------------------------------------

void TFrmSetup::JvxSlider1Change()
{
    const int value = JvxSlider1->value();
    JvEdit11->setText(minThicknessText(value));
    const SegmentRange range = pdpSegmentRange(value);
    // The minimum drops to 1 first so that the limits do not cross on the way. Going from 20..40
    // to 50..60 in the wrong order would push a limit along with the other.
    SpinE1->setMinimum(1);
    SpinE1->setMaximum(range.maximum);
    SpinE1->setMinimum(range.minimum);
}

// Returns to the thickness and segment read by FormActivate, which also uses it for the first
// display. A stored 0.45 sets the slider to 45; rounding matters because 0.45 * 100 need not come
// out as exactly 45. A text that is not a number leaves the slider where it is.
void TFrmSetup::JvXPB8Click()
{
    double value = 0.0;
    if (parseNumber(m_minThicknessSlotText.toStdString(), value)) {
        mainGlobals().MinLayerQuarterWaves = value;
        JvxSlider1->setValue(static_cast<int>(std::lround(value * 100)));
    }
    // Called explicitly because a slider does not report a value equal to its present one, and the
    // text and limits would then not be refreshed.
    JvxSlider1Change();
    // Must follow the new limits, or the value would be clipped to the old ones.
    SpinE1->setValue(m_segmentSlotValue);
}

// --- accounts ---------------------------------------------------------------------------------

void TFrmSetup::DefaultAdminKeyUp()
{
    if (JvEditAccount(3)->text() != m_storedAccounts[0] || JvEditAccount(4)->text() != m_storedAccounts[1])
        return;
    for (int n = 5; n <= 10; ++n)
        JvEditAccount(n)->clear();
    for (int n = 7; n <= 10; ++n)
        JvEditAccount(n)->setEnabled(true);
    m_adminSaveAllowed = m_userSavesAllowed = true;
    allowKeySave();
    // While a confirmation runs, the buttons stay locked; Timer3Timer enables them later with the
    // flags set here.
    if (!Timer3->isEnabled())
        EnableButtons();
}

void TFrmSetup::allowKeySave()
{
    m_keySaveAllowed = true;
    CompanionKeyEdit->setEnabled(true);
}

// The ADMIN credentials open the User 1, User 2 and key Saves. The ADMIN Save is not among them;
// it takes the default credentials in DefaultAdminKeyUp.
void TFrmSetup::AdminKeyUp()
{
    if (JvEditAccount(5)->text() != m_storedAccounts[2] || JvEditAccount(6)->text() != m_storedAccounts[3])
        return;
    // Clears the ADMIN fields too, so the credentials just checked do not remain in them.
    for (int n = 5; n <= 10; ++n)
        JvEditAccount(n)->clear();
    for (int n = 7; n <= 10; ++n)
        JvEditAccount(n)->setEnabled(true);
    m_userSavesAllowed = true;
    allowKeySave();
    if (!Timer3->isEnabled())
        EnableButtons();
}

// Arms the name restore: a code counts just after this button was pressed. Stopping the timer ends
// the message of an earlier restore that may still be running.
void TFrmSetup::JvXPB2Click()
{
    Timer1->setEnabled(false);
    JvEdit1->clear();
    JvEdit1->setFocus();
    m_nameRestoreArmed = true;
}

void TFrmSetup::JvXPB3Click()
{
    Timer2->setEnabled(false);
    JvEdit2->clear();
    JvEdit2->setFocus();
    m_passwordRestoreArmed = true;
}

// Common handling of both restore fields, with the flag, counter and timer of the field passed by
// reference. Keys other than Enter are left to the edit. Enter consumes the typed code and the
// arming whether the code was right or not, so another attempt needs the Restore button again.
void TFrmSetup::restoreCodeEntered(QLineEdit* edit, int key, bool& armed, int& ticks, FormTimer* timer)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const bool codeMatches = edit->text() == QLatin1String(AccessCodes::AdminRestoreCode);
    edit->clear();
    if (codeMatches && armed) {
        // Zero marks the first tick for restoreTick, which does the copying there. Starting the
        // timer with an old count would show the message without restoring anything.
        ticks = 0;
        armed = false;
        timer->setEnabled(true);
        JvXPB1->setFocus();
    } else {
        Panel5->hide();
        armed = false;
        timer->setEnabled(false);
    }
}

void TFrmSetup::JvEdit1KeyUp(int key)
{
    restoreCodeEntered(JvEdit1, key, m_nameRestoreArmed, m_nameRestoreTicks, Timer1);
}

void TFrmSetup::JvEdit2KeyUp(int key)
{
    restoreCodeEntered(JvEdit2, key, m_passwordRestoreArmed, m_passwordRestoreTicks, Timer2);
}

// Driven by Timer1 for the name and Timer2 for the password. The first tick copies one settings
// slot to another, and the twentieth hides the message and stops the timer. If the copy fails, the
// timer stops at once, so the error is not repeated on later ticks and no success message appears.
void TFrmSetup::restoreTick(int& ticks, FormTimer* timer, std::size_t fromSlot, std::size_t toSlot,
                            const QString& message)
{
    if (!timer->isEnabled())
        return;
    // The factory text is copied once; the following ticks keep the message up for one second.
    if (ticks == 0 && !writeSettings([&](SettingsFile& s) { s.setText(toSlot, s.text(fromSlot)); })) {
        timer->setEnabled(false);
        Panel5->hide();
        return;
    }
    ++ticks;
    showStatus(message);
    if (ticks >= kConfirmationTicks) {
        Panel5->hide();
        timer->setEnabled(false);
    }
}

void TFrmSetup::Timer1Timer()
{
    restoreTick(m_nameRestoreTicks, Timer1, SettingsSlot::DefaultAdminName, SettingsSlot::AdminName,
                QStringLiteral(" The ADMIN User name has been reset to Stratavue default value."));
}

void TFrmSetup::Timer2Timer()
{
    restoreTick(m_passwordRestoreTicks, Timer2, SettingsSlot::DefaultAdminPassword,
                SettingsSlot::AdminPassword,
                QStringLiteral(" The ADMIN Password has been reset to Stratavue default value."));
}

// --- Browse the Network ------------------------------------------------------------------------

void TFrmSetup::BrowseFolder(QLineEdit* edit)
{
    const QString start = usableImportFolder(edit->text().toStdString());
    const QString folder = chooseFolder ? chooseFolder(this, start)
                                        : QFileDialog::getExistingDirectory(
                                              this, QStringLiteral("Browse for Folder"), start);
    if (!folder.isEmpty())
        edit->setText(QString::fromStdString(storedImportFolder(folderWithSeparator(folder))).left(255));
}

// Asks for the host name in an input dialog. The name goes into the settings through LocRemClick;
// done() hands it to the running monitor in any case.
void TFrmSetup::BrowseHost()
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Browse the Network"));
    dialog.setLabelText(QStringLiteral("Host (computer) name:"));
    dialog.setTextValue(RemHost->text());
    // The input dialog does not offer its edit directly, so it is looked up among the children.
    // Cutting the trimmed result to 15 below keeps the limit even if no edit is found.
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMaxLength(15);
    if (dialog.exec() == QDialog::Accepted)
        RemHost->setText(dialog.textValue().trimmed().left(15));
}
