/*
 * Lets the user tick entries of the recent-files list for removal and save a new maximum length.
 * MRO_FilesClick fills the dialog with one line per entry, shows it modally, then reads the ticks
 * back and removes the matching entries. Removal therefore takes effect after the dialog closes,
 * whereas the maximum is written to the settings file as soon as Save is pressed. Lines and
 * entries are matched by position alone, so both must keep the same order until the removal is
 * done.
 */
#include "app/TFrmMRO.h"

#include "app/MainGlobals.h"
#include "app/RecentFiles.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFrmMRO::TFrmMRO(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Most Recently Opend Files"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(396, 332);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Check the files you want to remove from the list"), this));
    JvCheckLB = new QListWidget(this);
    layout->addWidget(JvCheckLB, 1);

    auto* checkRow = new QHBoxLayout;
    CheckBox1 = new QCheckBox(this);
    Panel2 = new QLabel(QStringLiteral("Check All"), this);
    Panel2->setBuddy(CheckBox1);
    checkRow->addWidget(CheckBox1);
    checkRow->addWidget(Panel2);
    checkRow->addStretch();
    layout->addLayout(checkRow);

    auto* maxRow = new QHBoxLayout;
    maxRow->addWidget(new QLabel(QStringLiteral("Maximum items on the list"), this));
    JvSE1 = new QSpinBox(this);
    // The range is set before the value because a spin box clips its value to the range in force.
    JvSE1->setRange(RecentFiles::MinMaxItems, RecentFiles::MaxMaxItems);
    JvSE1->setValue(RecentFiles::DefaultMaxItems);
    JvSE1->setToolTip(QStringLiteral("Minimum = 10, ... Maximum = 100"));
    maxRow->addWidget(JvSE1);
    JvXPButton2 = new QPushButton(QStringLiteral("Save"), this);
    // Leaves OK as the button that Enter presses, although Save comes before it in the dialog.
    JvXPButton2->setAutoDefault(false);
    maxRow->addWidget(JvXPButton2);
    maxRow->addStretch();
    layout->addLayout(maxRow);

    auto* buttons = new QHBoxLayout;
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);

    connect(CheckBox1, &QCheckBox::clicked, this, &TFrmMRO::CheckBox1Click);
    connect(JvXPButton2, &QPushButton::clicked, this, &TFrmMRO::JvXPButton2Click);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmMRO::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Runs at each showing, so the box starts from the stored maximum and not from a number typed
// earlier without saving. If the file cannot be read, the box keeps the value it had.
void TFrmMRO::FormActivate()
{
    try {
        const SettingsFile settings = readSettingsFile(settingsFilePath());
        JvSE1->setValue(settings.integer(SettingsSlot::RecentFilesCount));
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
}

void TFrmMRO::CheckBox1Click()
{
    const bool all = CheckBox1->isChecked();
    for (int i = 0; i < JvCheckLB->count(); ++i)
        JvCheckLB->item(i)->setCheckState(all ? Qt::Checked : Qt::Unchecked);
    // The caption names what the next click will do, so it is the opposite of the state just
    // applied.
    Panel2->setText(all ? QStringLiteral("UnCheck All") : QStringLiteral("Check All"));
}

void TFrmMRO::JvXPButton2Click()
{
    const int maximum = JvSE1->value();
    try {
        changeSettingsFile(settingsFilePath(),
                           [&](SettingsFile& s) { s.setInteger(SettingsSlot::RecentFilesCount, maximum); });
        // Reached when the file has been written; a failed write jumps to the handler and leaves
        // the running value alone. MRO_FilesClick applies this value after the dialog closes, so a
        // saved maximum holds even if the user then cancels.
        mainGlobals().RecentFilesMaxItems = maximum;
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
}

void TFrmMRO::FormDeactivate(int result)
{
    if (result != QDialog::Rejected)
        return;
    for (int i = 0; i < JvCheckLB->count(); ++i)
        JvCheckLB->item(i)->setCheckState(Qt::Unchecked);
}

// Accept, reject and closing the window all end here, which makes it the one place to drop the
// ticks of a cancelled dialog before the caller reads them.
void TFrmMRO::done(int result)
{
    FormDeactivate(result);
    QDialog::done(result);
}

QList<int> TFrmMRO::tickedRows() const
{
    QList<int> rows;
    for (int i = 0; i < JvCheckLB->count(); ++i) {
        if (JvCheckLB->item(i)->checkState() == Qt::Checked)
            rows << i;
    }
    return rows;
}

void MRO_FilesClick(RecentFiles& recentFiles, QWidget* parent)
{
    TFrmMRO editor(parent);
    for (const QString& path : recentFiles.entries()) {
        // Giving the list as parent appends the line, so row i belongs to entry i.
        auto* item = new QListWidgetItem(RecentFiles::displayName(path), editor.JvCheckLB);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    runModalCentred(editor);
    // A ticked line goes with the entry at the same position; the walk then looks at that
    // position again.
    int index = 0;
    // With rows 1 and 2 ticked, removing row 1 moves the old row 2 to position 1, and the
    // unchanged index meets it next. takeItem hands the line over to the caller, hence the delete.
    while (index < editor.JvCheckLB->count()) {
        if (editor.JvCheckLB->item(index)->checkState() == Qt::Checked) {
            delete editor.JvCheckLB->takeItem(index);
            recentFiles.remove(index);
        } else {
            ++index;
        }
    }
    // Applied after the loop, so that the list is not cut to a new length while its positions
    // still have to match the lines.
    recentFiles.setMaxItems(mainGlobals().RecentFilesMaxItems);
}
