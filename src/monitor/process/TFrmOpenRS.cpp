/*
 * Lets the user choose one run sheet of a machine and hands its name back to the caller. The
 * machine name travels through Panel3, from which FormActivate rebuilds the three lists, and the
 * choice travels through JvEdit1, which a click or a change of the current row fills.
 * RunSheetPickerAnswer tells an Open from every other way of leaving, so it is cleared before the
 * dialog runs and set just before it is accepted. The dialog can be used again, since each pick
 * starts from fresh lists and an empty name.
 */
#include "monitor/process/TFrmOpenRS.h"

#include "monitor/model/run/RunSheetPickerLists.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* panel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    // A label takes no focus by default; with this policy Panel2 can be the neutral place where
    // focus rests when no list should have it.
    label->setFocusPolicy(Qt::StrongFocus);
    return label;
}

void fill(QListWidget* list, const std::vector<std::string>& items)
{
    // Clearing deletes the old items, so no item pointer may be kept across a refill.
    list->clear();
    for (const std::string& item : items)
        list->addItem(QString::fromStdString(item));
}

} // namespace

// The folders are held by reference and read again at each FormActivate, so the caller's object
// must outlive the dialog.
TFrmOpenRS::TFrmOpenRS(const DataFolders& folders, QWidget* parent) : QDialog(parent), m_folders(folders)
{
    setObjectName(QStringLiteral("FrmOpenRS"));
    setWindowTitle(QStringLiteral("Open Run Sheet - Deposition Monitor"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(524, 520);

    auto* outer = new QVBoxLayout(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    outer->addWidget(Panel1);
    auto* grid = new QGridLayout(Panel1);
    Panel2 = panel(QStringLiteral("Machine Configuration"), Panel1, "Panel2");
    Panel3 = panel(QString(), Panel1, "Panel3");
    grid->addWidget(Panel2, 0, 0, 1, 2);
    grid->addWidget(Panel3, 1, 0, 1, 2);
    ListBox2m = new QListWidget(Panel1);
    ListBox2m->setObjectName(QStringLiteral("ListBox2m"));
    grid->addWidget(ListBox2m, 2, 0, 1, 2);
    JvEdit1 = new QLineEdit(Panel1);
    JvEdit1->setObjectName(QStringLiteral("JvEdit1"));
    JvEdit1->setAlignment(Qt::AlignCenter);
    JvEdit1->setReadOnly(true);
    grid->addWidget(JvEdit1, 3, 0, 1, 2);
    grid->addWidget(panel(QStringLiteral("Machine Config\nMaterials"), Panel1, "Panel4"), 4, 0);
    grid->addWidget(panel(QStringLiteral("Deposition Monitor\nMaterials"), Panel1, "Panel5"), 4, 1);
    LB3 = new QListWidget(Panel1);
    LB3->setObjectName(QStringLiteral("LB3"));
    LB4 = new QListWidget(Panel1);
    LB4->setObjectName(QStringLiteral("LB4"));
    grid->addWidget(LB3, 5, 0);
    grid->addWidget(LB4, 5, 1);
    JvXPB1 = new QPushButton(QStringLiteral("Open"), Panel1);
    JvXPB1->setObjectName(QStringLiteral("JvXPB1"));
    JvXPB3 = new QPushButton(QStringLiteral("Close"), Panel1);
    JvXPB3->setObjectName(QStringLiteral("JvXPB3"));
    grid->addWidget(JvXPB1, 6, 0);
    grid->addWidget(JvXPB3, 6, 1);
    // Spare height is shared 2 to 1 between the run sheet list and the row of the two material
    // lists.
    grid->setRowStretch(2, 2);
    grid->setRowStretch(5, 1);

    connect(ListBox2m, &QListWidget::itemClicked, this, &TFrmOpenRS::ListBox2mClick);
    // A name typed into the list (its keyboard search) is chosen like a clicked one.
    connect(ListBox2m, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { ListBox2mClick(item); });
    // Choosing the item first fills JvEdit1, which JvXPB1Click needs to be non-empty.
    connect(ListBox2m, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        ListBox2mClick(item);
        JvXPB1Click();
    });
    connect(JvXPB1, &QPushButton::clicked, this, &TFrmOpenRS::JvXPB1Click);
    connect(JvXPB3, &QPushButton::clicked, this, &TFrmOpenRS::JvXPB3Click);
    // The material lists only show: a click removes the selection again.
    for (QListWidget* list : {LB3, LB4})
        connect(list, &QListWidget::itemClicked, this, [this, list] {
            list->clearSelection();
            list->setCurrentRow(-1);
            Panel2->setFocus();
        });
}

QString TFrmOpenRS::pick(const QString& machine)
{
    Panel3->setText(machine);
    // Hidden while the lists are refilled; FormActivate shows it again.
    Panel1->hide();
    FormActivate();
    runModalCentred(*this);
    if (!RunSheetPickerAnswer)
        return {};
    return JvEdit1->text();
}

void TFrmOpenRS::FormActivate()
{
    RunSheetPickerAnswer = false;
    // The machine comes from Panel3, so its text must be set before this call.
    const RunSheetPickerLists lists = listRunSheetPicker(m_folders, Panel3->text().toStdString());
    fill(LB3, lists.machineMaterials);
    fill(LB4, lists.monitorMaterials);
    fill(ListBox2m, lists.runSheets);
    ListBox2m->setCurrentRow(-1);
    ListBox2m->clearSelection();
    // Comes after the list work because a row that becomes current meanwhile writes its name here,
    // and losing the current row does not remove it. The placeholder set below also shows only
    // while the field is empty.
    JvEdit1->clear();
    Panel1->show();
    Panel2->setFocus();
    // Nothing can be opened from a machine that cannot be read.
    JvXPB1->setEnabled(lists.problem.empty());
    if (!lists.problem.empty())
        JvEdit1->setPlaceholderText(QString::fromStdString(lists.problem));
}

void TFrmOpenRS::ListBox2mClick(QListWidgetItem* item)
{
    // The current item is null when the list is cleared or loses its current row; the name chosen
    // last then stays.
    if (item != nullptr)
        JvEdit1->setText(item->text());
}

void TFrmOpenRS::JvXPB1Click()
{
    // Without a chosen run sheet the picker says so and stays open.
    if (JvEdit1->text().isEmpty()) {
        ::showWarning(QString::fromLatin1(kNoRunSheetChosenText), this);
        return;
    }
    // pick reads this flag, not the dialog's result code, so accepting without it would return an
    // empty name.
    RunSheetPickerAnswer = true;
    accept();
}

void TFrmOpenRS::JvXPB3Click()
{
    RunSheetPickerAnswer = false;
    reject();
}
