/*
 * Shows what goes when a machine configuration is deleted, and carries out the deletion on Yes.
 * showForDeletion centres the dialog, fills it through FormActivate and then runs it modally.
 * FormActivate takes the name from machineDialogState() and keeps the result in m_listing, which
 * the Yes handler passes on to the deletion, so the fill has to come first. The file list is there
 * to look at: its current row is put back to MachineToDeleteIndex whenever the user moves it. No
 * and Exit both reject.
 */
#include "plant/TFrmMsg4.h"

#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "plant/TFrmMsg2.h"
#include "ui/MessageHelper.h"
#include "ui/StringLists.h"
#include "ui/DialogPanels.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFrmMsg4& TFrmMsg4::instance()
{
    static TFrmMsg4* dialog = new TFrmMsg4;
    return *dialog;
}

TFrmMsg4::TFrmMsg4(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("File Manager - Delete Machine Configuration"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QGridLayout;
    // Builds one column with the heading in row 0, the list in row 1 and the counter in row 2, and
    // hands the list and counter back through the reference parameters. The click handler inside
    // copies the two pointers, since it outlives this call.
    const auto addList = [&](int column, const QString& title, QListWidget*& list, QLabel*& counter) {
        QLabel* label = boldCaption(title, this);
        lists->addWidget(label, 0, column);
        list = new QListWidget(this);
        // The rows must keep the order they are added in, because MachineToDeleteIndex is used as
        // a row number. Sorting would pin the selection to another file.
        list->setSortingEnabled(false);
        lists->addWidget(list, 1, column);
        counter = new QLabel(this);
        counter->setAlignment(Qt::AlignCenter);
        lists->addWidget(counter, 2, column);
        if (column != 0)
            // Lists for reading only: a click clears the selection and hands the focus to the heading.
            connect(list, &QListWidget::itemClicked, this, [list, label] {
                list->clearSelection();
                list->setCurrentRow(-1);
                label->setFocus();
            });
    };
    addList(0, QStringLiteral("Machine Configuration file"), ListBox1m, LB1mF);
    addList(1, QStringLiteral("Machine\nConfiguration\nMaterials"), LB3, LB3F);
    addList(2, QStringLiteral("Deposition\nMonitor\nMaterials"), LB4, LB4F);
    addList(3, QStringLiteral("Run Sheet files"), ListBox2m, LB2mF);
    connect(ListBox1m, &QListWidget::itemClicked, this, [this] { selectMachineToDelete(); });
    // Catches moves made with the keyboard, which send no itemClicked. A row other than the one to
    // be deleted is put back at once.
    connect(ListBox1m, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row != machineDialogState().MachineToDeleteIndex)
            selectMachineToDelete();
    });
    layout->addLayout(lists, 1);

    Panel4m = new QLabel(this);
    Panel4m->setAlignment(Qt::AlignCenter);
    JvEdit1m = new QLineEdit(this);
    JvEdit1m->setReadOnly(true);
    JvEdit1m->setAlignment(Qt::AlignCenter);
    JvEdit1m->setStyleSheet(QStringLiteral("QLineEdit { background-color: #00ff00; color: black; }"));
    JvEdit1m->setFocusPolicy(Qt::NoFocus);
    Panel5m = new QLabel(this);
    Panel5m->setAlignment(Qt::AlignCenter);
    Panel6m = new QLabel(QStringLiteral("Do you want to delete the file?"), this);
    Panel6m->setAlignment(Qt::AlignCenter);
    QFont questionFont = Panel4m->font();
    questionFont.setBold(true);
    for (QLabel* label : {Panel4m, Panel5m, Panel6m})
        label->setFont(questionFont);
    layout->addWidget(Panel4m);
    auto* nameRow = new QHBoxLayout;
    nameRow->addStretch();
    JvEdit1m->setFixedWidth(220);
    nameRow->addWidget(JvEdit1m);
    nameRow->addStretch();
    layout->addLayout(nameRow);
    layout->addWidget(Panel5m);
    layout->addWidget(Panel6m);

    auto* buttons = new QHBoxLayout;
    JvXPB3m = new QPushButton(QStringLiteral("Yes"), this);
    JvXPB4m = new QPushButton(QStringLiteral("No"), this);
    JvXPB5m = new QPushButton(QStringLiteral("Exit"), this);
    buttons->addStretch();
    for (QPushButton* b : {JvXPB3m, JvXPB4m, JvXPB5m}) {
        // Without auto-default, Enter does not press the focused button, so a deletion takes a
        // click or the space bar.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    setFixedSize(680, 420);
    connect(JvXPB3m, &QPushButton::clicked, this, [this] { JvXPB3mClick(); });
    connect(JvXPB4m, &QPushButton::clicked, this, [this] { JvXPB4mClick(); });
    connect(JvXPB5m, &QPushButton::clicked, this, [this] { JvXPB5mClick(); });
}

void TFrmMsg4::showForDeletion()
{
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    FormActivate();
    if (modalHook) {
        modalHook(*this);
        return;
    }
    exec();
}

void TFrmMsg4::selectMachineToDelete()
{
    // Setting the row would emit currentRowChanged, whose handler calls this method. An index of
    // -1 leaves the list without a current row.
    const QSignalBlocker block(ListBox1m);
    ListBox1m->setCurrentRow(machineDialogState().MachineToDeleteIndex);
}

void TFrmMsg4::FormActivate()
{
    MachineDialogState& state = machineDialogState();
    m_listing = listMachineDelete(dataFolders(), state.MachineToDelete.toStdString());
    // Stored before the lists are filled, since selectMachineToDelete and the currentRowChanged
    // handler both read the index from the shared state.
    state.MachineToDeleteIndex = m_listing.selectedIndex;
    for (QListWidget* list : {ListBox1m, LB3, LB4, ListBox2m})
        list->clear();
    ListBox1m->addItems(toStringList(m_listing.configurations));
    selectMachineToDelete();
    LB3->addItems(toStringList(m_listing.materials));
    LB4->addItems(toStringList(m_listing.monitorMaterials));
    ListBox2m->addItems(toStringList(m_listing.runSheets));

    // The wording depends on whether run sheets would go too. Panel5m is shown again explicitly in
    // the other branch, because the dialog is kept and an earlier showing may have hidden it.
    if (ListBox2m->count() == 0) {
        Panel4m->setText(QStringLiteral("Machine Configuration file to be deleted"));
        Panel5m->hide();
    } else {
        Panel4m->setText(QStringLiteral("If you delete Machine Configuration file"));
        Panel5m->setText(QStringLiteral("the Run Sheet files that use it will be deleted as well."));
        Panel5m->show();
    }
    // The name appears only when the listing found the configuration. The Yes handler takes the
    // name to delete from this field, so a configuration that was not found hands over an empty
    // name.
    JvEdit1m->setText(m_listing.selectedIndex >= 0 ? state.MachineToDelete : QString());
    // Counts the rows on show, so the counters have to be set after all four lists are filled.
    const auto count = [](QListWidget* list) {
        return QString::number(list->count()) + QStringLiteral("  files");
    };
    LB1mF->setText(count(ListBox1m));
    LB3F->setText(count(LB3));
    LB4F->setText(count(LB4));
    LB2mF->setText(count(ListBox2m));
    JvXPB4m->setFocus();
}

void TFrmMsg4::JvXPB3mClick()
{
    // The replacement is used when one is set, otherwise QFile::moveToTrash. Either way its
    // success or failure goes back to deleteMachineConfiguration as a bool.
    const MoveToTrash trash = moveToTrash ? moveToTrash : [](const std::filesystem::path& path) {
        return QFile::moveToTrash(QString::fromStdString(path.string()));
    };
    m_listing.name = JvEdit1m->text().toStdString();
    const MachineDeleteResult result =
        deleteMachineConfiguration(dataFolders(), settingsFilePath(), m_listing, trash);
    // A message is shown and the dialog stays open, so the user can try again or leave. Without a
    // message, the dialog closes only when the result says that the file was deleted.
    if (result.message) {
        showError(QString::fromStdString(*result.message), this);
        return;
    }
    if (result.deleted)
        accept();
}

void TFrmMsg4::JvXPB4mClick()
{
    reject();
}

void TFrmMsg4::JvXPB5mClick()
{
    reject();
}
