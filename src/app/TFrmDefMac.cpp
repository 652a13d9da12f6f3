/*
 * Lets the user pick a default machine configuration file, or none in particular, and stores the
 * choice in the settings file. The two menu functions set the global mode before running the
 * dialog, and that mode selects the settings slot for both reading and writing. Each showing
 * refills the list and preselects the stored name. From then on the list, the name field and the
 * check box are kept consistent by the click handlers, and OK saves whatever the name field holds.
 */
#include "app/TFrmDefMac.h"

#include "app/MainGlobals.h"
#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Evaluated at each use, so the mode must stay the same from showing the dialog until OK. Mode 2
// selects the deposition monitor's slot and any other value the design slot.
std::size_t defaultMachineSlot()
{
    return mainGlobals().DefaultMachineMode == 2 ? SettingsSlot::DepMonDefaultMachine
                                                 : SettingsSlot::DesignDefaultMachine;
}

} // namespace

TFrmDefMac::TFrmDefMac(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(330, 380);
    auto* layout = new QVBoxLayout(this);
    HeaderPanel = new QLabel(QStringLiteral("Default Machine Configuration"), this);
    HeaderPanel->setAlignment(Qt::AlignCenter);
    HeaderPanel->setFrameShape(QFrame::Panel);
    HeaderPanel->setFrameShadow(QFrame::Raised);
    HeaderPanel->setStyleSheet(QStringLiteral("font-weight: bold; padding: 4px;"));
    layout->addWidget(HeaderPanel);
    FileListBox2 = new QListWidget(this);
    layout->addWidget(FileListBox2, 1);
    JvEdit2 = new QLineEdit(this);
    JvEdit2->setReadOnly(true);
    JvEdit2->setAlignment(Qt::AlignCenter);
    layout->addWidget(JvEdit2);
    JvCheckBox1 = new QCheckBox(QStringLiteral(" Any Machine Configuration"), this);
    layout->addWidget(JvCheckBox1);
    NoMachineNote =
        new QLabel(QStringLiteral("No machine configuration has been made yet. Under the Tools click "
                                  "on 'Open Coating Machine Manager' and make one first."),
                   this);
    NoMachineNote->setWordWrap(true);
    NoMachineNote->hide();
    layout->addWidget(NoMachineNote);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    // OK becomes available through a click in the list or a ticked check box.
    BitBtn1->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    // itemClicked comes only from the user, so preselecting a row in FormActivate does not enable
    // OK.
    connect(FileListBox2, &QListWidget::itemClicked, this, &TFrmDefMac::FileListBox2Change);
    // clicked is not emitted by setChecked, which is why setAnyMachine calls the handler itself.
    connect(JvCheckBox1, &QCheckBox::clicked, this, &TFrmDefMac::JvCheckBox1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmDefMac::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmDefMac::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TFrmDefMac::FormActivate()
{
    // The file list of the machine folder, refreshed at every showing.
    FileListBox2->clear();
    const QDir folder(QString::fromStdString(dataFolders().MC_FilesFolder));
    // Hidden files are listed too; the sort by name ignores case.
    QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    // Temporary files of saves lie in the same folder and must not be offered as configurations.
    names.removeIf([](const QString& name) { return isSaveTemporaryName(name.toStdString()); });
    FileListBox2->addItems(names);
    NoMachineNote->setVisible(names.isEmpty());

    // Disabled before the settings are read, so that the early return after a read error leaves it
    // that way.
    BitBtn1->setEnabled(false);
    std::string slotText;
    try {
        slotText = readCheckedSettingsFile(settingsFilePath()).text(defaultMachineSlot());
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
        return; // OK stays disabled: the table that failed is never written back
    }
    const QString name = QString::fromStdString(slotText);
    // An empty slot stands for any machine, the same form in which BitBtn1Click stores that
    // choice.
    if (name.isEmpty()) {
        setAnyMachine(true);
        return;
    }
    if (FileListBox2->count() == 0)
        return; // the controls stay as they were
    const QList<QListWidgetItem*> found =
        FileListBox2->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The stored file is no longer in the folder, or its name differs in case. The dialog falls
    // back to any machine, but the slot changes only if the user presses OK.
    if (found.isEmpty()) {
        setAnyMachine(true);
        return;
    }
    FileListBox2->setCurrentItem(found.front());
    JvEdit2->setText(name);
    // Enables the list and leaves OK disabled, since the stored choice is still unchanged. The
    // name set above survives, because the unticked branch does not clear the field.
    setAnyMachine(false);
}

// Sets the box from code and then applies the same consequences as a click by the user.
void TFrmDefMac::setAnyMachine(bool any)
{
    JvCheckBox1->setChecked(any);
    JvCheckBox1Click();
}

void TFrmDefMac::FileListBox2Change()
{
    if (QListWidgetItem* item = FileListBox2->currentItem()) {
        JvEdit2->setText(item->text());
        BitBtn1->setEnabled(true);
    }
}

void TFrmDefMac::JvCheckBox1Click()
{
    if (JvCheckBox1->isChecked()) {
        // The selection and the name are cleared together, so OK will store an empty text.
        FileListBox2->setCurrentItem(nullptr);
        FileListBox2->clearSelection();
        JvEdit2->clear();
        FileListBox2->setEnabled(false);
        BitBtn1->setEnabled(true);
    } else {
        FileListBox2->setEnabled(true);
        // After unticking, the name field is empty, so OK waits until a file is clicked. Otherwise
        // it would store any machine although the box is not ticked.
        BitBtn1->setEnabled(false);
    }
}

// The name field is the only source of the stored value; neither the list nor the check box is
// consulted.
void TFrmDefMac::BitBtn1Click()
{
    const std::string name = JvEdit2->text().toStdString();
    const std::size_t slot = defaultMachineSlot();
    try {
        changeSettingsFile(
            settingsFilePath(), [&](SettingsFile& s) { s.setText(slot, name); }, true);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
        // The dialog stays open after a failed save, so the user can try again or cancel.
        return;
    }
    accept();
}

void DefaultDESClick(QWidget* parent)
{
    // Set before the dialog runs, because showing it already reads the slot for this mode.
    mainGlobals().DefaultMachineMode = 1;
    TFrmDefMac dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Design"));
    runModalCentred(dialog);
}

void DefaultMACClick(QWidget* parent)
{
    // Access granted earlier is cleared, so each use of this command needs a new login.
    hardwareAccess() = {};
    {
        // The block destroys the password dialog before the configuration dialog is created.
        TFrmDMpswd password(parent);
        password.JvgLabel1->setText(QStringLiteral("Please type your user name and password to enter"));
        password.JvgLabel2->setText(QStringLiteral("the Setup for Deposition Monitor Machine Configuration"));
        runModalCentred(password);
    }
    // Without access the command ends here, with the mode still as it was.
    if (!hardwareAccess().DMUserAccess)
        return;
    mainGlobals().DefaultMachineMode = 2;
    TFrmDefMac dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Deposition Monitor"));
    runModalCentred(dialog);
}
