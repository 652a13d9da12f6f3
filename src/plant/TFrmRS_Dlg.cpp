/*
 * Lets the user pair a design with a machine and leaves the pair in the NewRunSheet fields for the
 * caller. Each showing goes through FormActivate, which assumes a cancel, refills both lists and
 * clears the earlier choice. Picking a row copies its text into the read-only edit below the list,
 * and updateOk enables OK once both edits hold text. The edits, not the list selections, are what
 * OK hands over.
 */
#include "plant/TFrmRS_Dlg.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "plant/model/RunSheetBuilder.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Turns null by itself when the dialog is destroyed, for example along with its parent window.
// instance() then builds a new dialog and existing() returns nullptr instead of a dangling
// pointer.
QPointer<TFrmRS_Dlg> s_instance;
}

QString designDefaultMachine(const DataFolders& folders)
{
    try {
        // The file is read on each call, so a changed default machine counts from the next
        // showing. The file name is appended directly, so SettingsFolder has to end with a
        // separator.
        const SettingsFile settings = readSettingsFile(folders.SettingsFolder + "Stvuinf.svx");
        return QString::fromStdString(settings.text(SettingsSlot::DesignDefaultMachine));
    } catch (const StratavueError&) {
        return {}; // the start-up checks report a settings file that cannot be read
    }
}

TFrmRS_Dlg::TFrmRS_Dlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("TFrmRS_Dlg");
    setWindowTitle("New Run Sheet");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("       Design Folder", this), 0, 0);
    layout->addWidget(new QLabel("    Machine Folder", this), 0, 1);
    LB1 = new QListWidget(this);
    LB1->setSortingEnabled(true);
    FLB2 = new QListWidget(this);
    layout->addWidget(LB1, 1, 0);
    layout->addWidget(FLB2, 1, 1);
    JvEdit1 = new QLineEdit(this);
    JvEdit2 = new QLineEdit(this);
    for (QLineEdit* edit : {JvEdit1, JvEdit2}) {
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignCenter);
    }
    layout->addWidget(JvEdit1, 2, 0);
    layout->addWidget(JvEdit2, 2, 1);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton("OK", this);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn1->setDefault(true);
    BitBtn1->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    layout->addLayout(buttons, 3, 0, 1, 2);
    setFixedSize(460, 340);

    // A click on the row that is already current changes no row, and a move by keyboard sends no
    // click, so both signals are connected. When both arrive, LB1Click copies the same text twice
    // without harm.
    connect(LB1, &QListWidget::itemClicked, this, [this] { LB1Click(); });
    connect(LB1, &QListWidget::currentRowChanged, this, [this] { LB1Click(); });
    connect(FLB2, &QListWidget::currentRowChanged, this, [this] { FLB2Change(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

TFrmRS_Dlg& TFrmRS_Dlg::instance()
{
    // The window active at first use becomes the parent and takes the dialog along when it is
    // destroyed.
    if (s_instance == nullptr)
        s_instance = new TFrmRS_Dlg(QApplication::activeWindow());
    return *s_instance;
}

TFrmRS_Dlg* TFrmRS_Dlg::existing()
{
    return s_instance.data();
}

void TFrmRS_Dlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormActivate();
}

void TFrmRS_Dlg::FormActivate()
{
    const DataFolders& folders = dataFolders();
    FormActivate(folders, designDefaultMachine(folders));
}

void TFrmRS_Dlg::FormActivate(const DataFolders& folders, const QString& defaultMachine)
{
    // Set first, so that the result counts as cancelled unless OK is pressed.
    NewRunSheetCancelled = true;
    // Clearing the lists and setting the current item would emit currentRowChanged and run the
    // handlers halfway through the fill. Both blockers hold until the method returns.
    const QSignalBlocker blockDesigns(LB1);
    const QSignalBlocker blockMachines(FLB2);
    LB1->clear();
    FLB2->clear();
    for (const std::string& name : runSheetMachineNames(folders))
        FLB2->addItem(QString::fromStdString(name));
    for (const OfferedDesign& design : newRunSheetDesigns(folders, defaultMachine.toStdString())) {
        const QString name = QString::fromStdString(design.name);
        if (design.fault.empty()) {
            LB1->addItem(name);
            continue;
        }
        // Listed so the user sees it is there, marked and not selectable, with the reason.
        auto* item = new QListWidgetItem(name + kDamagedDesignMark, LB1);
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        item->setToolTip(QString::fromStdString(design.fault));
    }
    if (!defaultMachine.isEmpty()) {
        // The machine is fixed; a name that is no machine file selects nothing.
        const QList<QListWidgetItem*> found =
            FLB2->findItems(defaultMachine, Qt::MatchExactly | Qt::MatchCaseSensitive);
        FLB2->setCurrentItem(found.isEmpty() ? nullptr : found.first());
        // With the list disabled, JvEdit2 already holds the machine, so picking a design is all
        // that OK still needs.
        FLB2->setEnabled(false);
        JvEdit2->setText(defaultMachine);
    } else {
        FLB2->setCurrentItem(nullptr);
        FLB2->setEnabled(true);
        JvEdit2->clear();
    }
    LB1->setCurrentItem(nullptr);
    JvEdit1->clear();
    setWindowTitle("New Run Sheet");
    BitBtn1->setEnabled(false);
}

void TFrmRS_Dlg::updateOk()
{
    BitBtn1->setEnabled(!JvEdit1->text().isEmpty() && !JvEdit2->text().isEmpty());
}

void TFrmRS_Dlg::LB1Click()
{
    // The current item can be null when the selection is cleared. A disabled row carries the
    // damaged mark in its text, which must not reach JvEdit1 as part of a design name.
    if (LB1->count() == 0 || LB1->currentItem() == nullptr || !(LB1->currentItem()->flags() & Qt::ItemIsEnabled))
        return;
    JvEdit1->setText(LB1->currentItem()->text());
    updateOk();
}

void TFrmRS_Dlg::FLB2Change()
{
    if (FLB2->currentItem() == nullptr)
        return;
    JvEdit2->setText(FLB2->currentItem()->text());
    updateOk();
}

void TFrmRS_Dlg::BitBtn1Click()
{
    // Filled in before accept(), so the result is complete when the modal loop ends.
    NewRunSheetCancelled = false;
    NewRunSheetDesign = JvEdit1->text();
    NewRunSheetMachine = JvEdit2->text();
    accept();
}

void TFrmRS_Dlg::BitBtn2Click()
{
    reject();
}

void TFrmRS_Dlg::reject()
{
    // Cancel, Esc and the title bar's close button all arrive here, because QDialog turns each of
    // them into reject().
    NewRunSheetCancelled = true;
    QDialog::reject();
}
