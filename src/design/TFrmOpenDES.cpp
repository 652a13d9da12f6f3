/*
 * Lets the user pick a design from those that fit one machine's materials. The constructor only
 * builds the controls; each show runs FormActivate(), which resets the choice and fills three
 * lists from the data folders, using the machine name held in Panel3. A click on a design copies
 * its name to JvEdit1, and Open or a double click accepts. After the dialog closes,
 * OpenDesignResult and the text of JvEdit1 hold the outcome.
 */
#include "design/TFrmOpenDES.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "design/DesignPicker.h"
#include "ui/MessageHelper.h"
#include "ui/StringLists.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* panel(const QString& text, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    if (bold)
        label->setStyleSheet(QStringLiteral("font-weight: bold; padding: 3px;"));
    return label;
}

} // namespace

TFrmOpenDES::TFrmOpenDES(const QString& machineName, QWidget* parent) : QDialog(parent)
{
    // This caption stays up while the lists are read; FormActivate() replaces it at its end.
    setWindowTitle(QStringLiteral("Open Design... Please Wait..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(524, 520);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    MainPanel = new QWidget(this);
    outer->addWidget(MainPanel);
    auto* layout = new QVBoxLayout(MainPanel);

    JvgLabel11 = panel(QStringLiteral("Open Design"), MainPanel, true);
    layout->addWidget(JvgLabel11);
    auto* machineRow = new QHBoxLayout;
    Panel2 = panel(QStringLiteral("Machine Configuration"), MainPanel);
    // A label takes no focus by default. FormActivate() parks the focus here, so that no list or
    // button starts with it.
    Panel2->setFocusPolicy(Qt::StrongFocus);
    Panel2->setStyleSheet(QStringLiteral("padding: 2px 8px;"));
    Panel3 = panel(machineName, MainPanel, true);
    Panel3->setFrameShadow(QFrame::Sunken);
    machineRow->addWidget(Panel2);
    machineRow->addWidget(Panel3, 1);
    layout->addLayout(machineRow);

    auto* lists = new QGridLayout;
    LB3 = new QListWidget(MainPanel);
    LB4 = new QListWidget(MainPanel);
    ListBox2m = new QListWidget(MainPanel);
    lists->addWidget(panel(QStringLiteral("Machine Config\nMaterials"), MainPanel), 0, 0);
    lists->addWidget(panel(QStringLiteral("Deposition Monitor\nMaterials"), MainPanel), 0, 1);
    lists->addWidget(panel(QStringLiteral("Designs"), MainPanel), 0, 2);
    lists->addWidget(LB3, 1, 0);
    lists->addWidget(LB4, 1, 1);
    lists->addWidget(ListBox2m, 1, 2);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);
    // With stretches of 1, 1 and 2 the designs get about half the width.
    lists->setColumnStretch(2, 2);
    layout->addLayout(lists, 1);

    JvEdit1 = new QLineEdit(MainPanel);
    JvEdit1->setReadOnly(true);
    JvEdit1->setAlignment(Qt::AlignCenter);
    layout->addWidget(JvEdit1);
    auto* buttons = new QHBoxLayout;
    JvXPB1 = new QPushButton(QStringLiteral("Open"), MainPanel);
    JvXPB3 = new QPushButton(QStringLiteral("Close"), MainPanel);
    buttons->addStretch();
    buttons->addWidget(JvXPB1);
    buttons->addWidget(JvXPB3);
    layout->addLayout(buttons);

    connect(ListBox2m, &QListWidget::itemClicked, this, &TFrmOpenDES::ListBox2mClick);
    connect(ListBox2m, &QListWidget::itemDoubleClicked, this, &TFrmOpenDES::ListBox2mDblClick);
    connect(LB3, &QListWidget::itemClicked, this, &TFrmOpenDES::LB3Click);
    connect(LB4, &QListWidget::itemClicked, this, &TFrmOpenDES::LB4Click);
    connect(JvXPB1, &QPushButton::clicked, this, &TFrmOpenDES::JvXPB1Click);
    connect(JvXPB3, &QPushButton::clicked, this, &TFrmOpenDES::JvXPB3Click);
}

void TFrmOpenDES::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TFrmOpenDES::FormActivate()
{
    // Only JvXPB1Click() sets this to true, so Esc or the title bar's close button leaves the
    // dialog with false.
    OpenDesignResult = false;
    LB3->clear();
    LB4->clear();
    ListBox2m->clear();
    JvEdit1->clear();
    const DataFolders& folders = dataFolders();
    bool machineRead = false;
    try {
        // Panel3 is the only place the machine name is kept, so its text must stay the exact name
        // and not a decorated caption. The materials are read before any list is filled, so a
        // failure here leaves all three lists empty.
        const std::vector<std::string> materials =
            pickerMachineMaterials(folders, Panel3->text().toStdString());
        LB3->addItems(toStringList(materials));
        LB4->addItems(toStringList(monitorMaterialsAmong(folders, materials)));
        // Filled last: if any read throws a StratavueError, this list stays empty and offers no
        // item to double-click, which would otherwise get past the disabled Open button.
        ListBox2m->addItems(toStringList(designsUsingOnly(folders, materials)));
        // Reached only when all three reads succeeded; this is what enables Open below.
        machineRead = true;
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
    JvXPB1->setEnabled(machineRead);
    setWindowTitle(QStringLiteral("Open Design"));
    MainPanel->show();
    Panel2->setFocus();
}

void TFrmOpenDES::ListBox2mClick()
{
    // Without a current item the name chosen before stays in the edit.
    if (QListWidgetItem* item = ListBox2m->currentItem())
        JvEdit1->setText(item->text());
}

void TFrmOpenDES::ListBox2mDblClick()
{
    // Copies the name first, so that JvEdit1 holds the double-clicked design by the time the
    // dialog is accepted.
    ListBox2mClick();
    JvXPB1Click();
}

void TFrmOpenDES::JvXPB1Click()
{
    OpenDesignResult = true;
    accept();
}

void TFrmOpenDES::JvXPB3Click()
{
    OpenDesignResult = false;
    reject();
}

void TFrmOpenDES::LB3Click()
{
    // The material lists are for reading only, so a click leaves no highlight. Resetting the
    // current item as well removes the row that keyboard moves would start from.
    LB3->clearSelection();
    LB3->setCurrentItem(nullptr);
}

void TFrmOpenDES::LB4Click()
{
    // Same as LB3Click(): the list shows materials and takes no choice.
    LB4->clearSelection();
    LB4->setCurrentItem(nullptr);
}
