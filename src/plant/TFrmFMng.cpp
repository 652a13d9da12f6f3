/*
 * Runs a two-page dialog that deletes or renames designs and machine configurations, with one set
 * of state functions serving both pages through the Page struct. A click in the file list takes a
 * page from its list state to its selected state, Delete or Rename then opens a question, and
 * yes() carries out the request through FileManagerFiles. Success rebuilds the list state, an
 * unfinished request leaves the question open, and No returns to the selected state.
 */
#include "plant/TFrmFMng.h"

#include "common/DataFolders.h"
#include "common/SettingsFile.h"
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
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Reads the names back from the widget, so yes() works on the run sheets the user was shown.
std::vector<std::string> items(const QListWidget* list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list->count(); ++i)
        names.push_back(list->item(i)->text().toStdString());
    return names;
}

QString countText(const QListWidget* list)
{
    return QString::number(list->count()) + QStringLiteral("  files");
}

} // namespace

// The controls of one page, so both pages share the state code.
struct TFrmFMng::Page
{
    // These are copies of the dialog's own pointers, so a Page is of use only once buildPage has
    // run for that page.
    QLabel* head;
    QListWidget *files, *runSheets;
    QLabel *panel4, *panel5, *panel6;
    QLineEdit *oldName, *newName;
    QPushButton *del, *rename, *yes, *no, *exit;
};

TFrmFMng& TFrmFMng::instance()
{
    // The dialog is created on the first call and not deleted here, so it keeps its state between
    // showings. That is why showFromMenu has to reset it.
    static TFrmFMng* dialog = new TFrmFMng;
    return *dialog;
}

TFrmFMng::TFrmFMng(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("File Manager - Delete/Rename File"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->addTab(buildPage(false), QStringLiteral("Design"));
    PageControl1->addTab(buildPage(true), QStringLiteral("Machine Configuration"));
    layout->addWidget(PageControl1);
    setFixedSize(573, 617);
    // Connected only after both tabs exist. Adding the first tab to an empty QTabWidget already
    // changes the current index, and the handler would then reach updateCounts while the machine
    // page's labels are still null.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
}

QWidget* TFrmFMng::buildPage(bool machine)
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* lists = new QGridLayout;
    // list and counter are references to the member pointers, so the widgets created here are
    // stored straight in the members named by the caller.
    const auto addList = [&](int column, QLabel* label, QListWidget*& list, QLabel*& counter, bool readOnly) {
        lists->addWidget(label, 0, column);
        list = new QListWidget(page);
        lists->addWidget(list, 1, column);
        counter = new QLabel(page);
        counter->setAlignment(Qt::AlignCenter);
        lists->addWidget(counter, 2, column);
        if (readOnly)
            // Lists for reading only: a click clears the selection and hands the focus to the heading.
            connect(list, &QListWidget::itemClicked, this, [list, label] {
                list->clearSelection();
                list->setCurrentRow(-1);
                label->setFocus();
            });
    };
    QLabel*& head = machine ? Panel2m : Panel2;
    head = boldCaption(machine ? QStringLiteral("Machine Configuration file") : QStringLiteral("Design file"),
                       page);
    if (machine) {
        addList(0, head, ListBox1m, LB1mF, false);
        addList(1, boldCaption(QStringLiteral("Machine\nConfiguration\nMaterials"), page), LB3, LB3F, true);
        addList(2, boldCaption(QStringLiteral("Deposition\nMonitor\nMaterials"), page), LB4, LB4F, true);
        addList(3, boldCaption(QStringLiteral("Run Sheet files"), page), ListBox2m, LB2mF, true);
        connect(ListBox1m, &QListWidget::itemClicked, this, [this] { ListBox1mClick(); });
    } else {
        addList(0, head, ListBox1, LB1F, false);
        addList(1, boldCaption(QStringLiteral("Run Sheet files"), page), ListBox2, LB2F, true);
        connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    }
    layout->addLayout(lists, 1);

    QLabel* p4 = boldCaption(QString(), page);
    QLabel* p5 = boldCaption(QString(), page);
    QLabel* p6 = boldCaption(QString(), page);
    auto* oldName = new QLineEdit(page);
    oldName->setReadOnly(true);
    oldName->setAlignment(Qt::AlignCenter);
    oldName->setFocusPolicy(Qt::NoFocus);
    oldName->setFixedWidth(260);
    auto* newName = new QLineEdit(page);
    newName->setAlignment(Qt::AlignCenter);
    newName->setFixedWidth(260);
    // Only the characters a new name may hold are accepted as typed.
    const QString set = machine ? QStringLiteral("[0-9A-Za-z\\-_@#$%&()\\[\\]?]*")
                                : QStringLiteral("[0-9A-Za-z .\\-_@#$%&()\\[\\]?]*");
    // An empty field matches the pattern too. Only design names may hold spaces and full stops:
    // typing "AR 1.5" gives just "AR15" on the machine page.
    newName->setValidator(new QRegularExpressionValidator(QRegularExpression(set), newName));
    if (machine)
        newName->setMaxLength(kMachineNameMaxLength);
    const auto centred = [&](QWidget* w) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(w);
        row->addStretch();
        layout->addLayout(row);
    };
    centred(newName);
    layout->addWidget(p4);
    centred(oldName);
    layout->addWidget(p5);
    layout->addWidget(p6);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& text) {
        auto* b = new QPushButton(text, page);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the name
        // field would then press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch();
    QPushButton* del = button(QStringLiteral("Delete"));
    QPushButton* ren = button(QStringLiteral("Rename"));
    QPushButton* yes = button(QStringLiteral("Yes"));
    QPushButton* no = button(QStringLiteral("No"));
    QPushButton* exit = button(QStringLiteral("Exit"));
    buttons->addStretch();
    layout->addLayout(buttons);

    // The local pointers go into the members of the page being built; page() later gathers them
    // again for the shared state functions.
    if (machine) {
        Panel4m = p4, Panel5m = p5, Panel6m = p6, JvEdit1m = oldName, JvEdit2m = newName;
        JvXPB1m = del, JvXPB2m = ren, JvXPB3m = yes, JvXPB4m = no, JvXPB5m = exit;
        connect(del, &QPushButton::clicked, this, [this] { JvXPB1mClick(); });
        connect(ren, &QPushButton::clicked, this, [this] { JvXPB2mClick(); });
        connect(yes, &QPushButton::clicked, this, [this] { JvXPB3mClick(); });
        connect(no, &QPushButton::clicked, this, [this] { JvXPB4mClick(); });
    } else {
        Panel4 = p4, Panel5 = p5, Panel6 = p6, JvEdit1 = oldName, JvEdit2 = newName;
        JvXPB1 = del, JvXPB2 = ren, JvXPB3 = yes, JvXPB4 = no, JvXPB5 = exit;
        connect(del, &QPushButton::clicked, this, [this] { JvXPB1Click(); });
        connect(ren, &QPushButton::clicked, this, [this] { JvXPB2Click(); });
        connect(yes, &QPushButton::clicked, this, [this] { JvXPB3Click(); });
        connect(no, &QPushButton::clicked, this, [this] { JvXPB4Click(); });
    }
    connect(exit, &QPushButton::clicked, this, [this] { JvXPB5Click(); });
    return page;
}

// The braces are filled by position and must follow the field order of Page. Two swapped pointers
// of the same type still compile, but would, for instance, exchange Yes and No.
TFrmFMng::Page TFrmFMng::page(bool machine)
{
    if (machine)
        return {Panel2m,  ListBox1m, ListBox2m, Panel4m, Panel5m, Panel6m, JvEdit1m,
                JvEdit2m, JvXPB1m,   JvXPB2m,   JvXPB3m, JvXPB4m, JvXPB5m};
    return {Panel2,  ListBox1, ListBox2, Panel4, Panel5, Panel6, JvEdit1,
            JvEdit2, JvXPB1,   JvXPB2,   JvXPB3, JvXPB4, JvXPB5};
}

// Made anew on each call, so the data folders and the settings path are asked for at each use.
FileManagerFiles TFrmFMng::files() const
{
    return FileManagerFiles(dataFolders(), settingsFilePath());
}

void TFrmFMng::showFromMenu()
{
    {
        // Blocked so that going back to the design page does not run listState through
        // currentChanged; it is called once below, whichever page was in front before.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(0);
    }
    // Only the design page is refreshed here. The machine page is filled when its tab is chosen,
    // because currentChanged fires then.
    listState(false);
    // rect().center() is half the dialog's own size, so subtracting it brings the dialog's middle
    // to the middle of the screen.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    FormActivate();
    if (modalHook) {
        modalHook(*this);
        return;
    }
    exec();
}

void TFrmFMng::FormActivate()
{
    Panel2->setFocus();
    LB3->clear();
    LB4->clear();
    updateCounts();
}

// The counters are plain labels that do not follow the lists, so this has to run after a list
// changes or they show the old number.
void TFrmFMng::updateCounts()
{
    LB1F->setText(countText(ListBox1));
    LB2F->setText(countText(ListBox2));
    LB1mF->setText(countText(ListBox1m));
    LB2mF->setText(countText(ListBox2m));
    LB3F->setText(countText(LB3));
    LB4F->setText(countText(LB4));
}

// Entering a page puts it back in its list state, which drops a selection or an open question left
// there earlier.
void TFrmFMng::PageControl1Change()
{
    listState(PageControl1->currentIndex() == 1);
}

// Starts a page over: names fetched again, nothing selected, Delete and Rename disabled and the
// question hidden. It also runs after a finished delete or rename, which is how the changed names
// reach the list.
void TFrmFMng::listState(bool machine)
{
    const Page p = page(machine);
    p.files->clear();
    p.files->addItems(toStringList(machine ? files().machineNames() : files().designNames()));
    p.files->setCurrentRow(-1);
    p.files->clearSelection();
    p.del->show();
    p.rename->show();
    p.del->setEnabled(false);
    p.rename->setEnabled(false);
    p.newName->hide();
    p.head->setText(machine ? QStringLiteral("Machine Configuration file") : QStringLiteral("Design file"));
    for (QWidget* w : std::initializer_list<QWidget*>{p.panel4, p.panel5, p.panel6, p.oldName, p.yes, p.no})
        w->hide();
    p.exit->show();
    p.runSheets->clear();
    if (machine) {
        LB3->clear();
        LB4->clear();
        // The stored listing goes together with the selection, so it does not outlive the machine
        // it describes.
        m_machineListing = {};
    }
    updateCounts();
}

// Delete and Rename enabled, the question hidden; the lists stay as they are.
void TFrmFMng::selectedState(bool machine)
{
    // This is also the way back from a question: No comes here with the file still selected, so
    // Delete or Rename can be chosen again at once.
    const Page p = page(machine);
    p.del->show();
    p.rename->show();
    p.del->setEnabled(true);
    p.rename->setEnabled(true);
    p.head->setText(machine ? QStringLiteral("Machine Configuration file") : QStringLiteral("Design file"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{p.newName, p.panel4, p.panel5, p.panel6, p.oldName, p.yes, p.no})
        w->hide();
    p.exit->show();
    updateCounts();
}

void TFrmFMng::ListBox1Click()
{
    // currentItem() is null when there is no current row, so this check has to come before the
    // item is read.
    if (ListBox1->currentRow() < 0)
        return;
    // The run sheets are filled in before the page offers Delete and Rename, because the
    // question's wording depends on their count and yes() passes on their names.
    ListBox2->clear();
    ListBox2->addItems(
        toStringList(files().runSheetsOfDesign(ListBox1->currentItem()->text().toStdString())));
    selectedState(false);
}

void TFrmFMng::ListBox1mClick()
{
    if (ListBox1m->currentRow() < 0)
        return;
    const std::string name = ListBox1m->currentItem()->text().toStdString();
    const FileManagerFiles f = files();
    // Kept as a whole, since yes() hands this listing to deleteMachine; the delete therefore works
    // from what was found at the click, not from a later look-up.
    m_machineListing = f.machineListing(name);
    LB3->clear();
    LB4->clear();
    LB3->addItems(toStringList(m_machineListing.materials));
    LB4->addItems(toStringList(m_machineListing.monitorMaterials));
    ListBox2m->clear();
    ListBox2m->addItems(toStringList(m_machineListing.runSheets));
    selectedState(true);
}

void TFrmFMng::askDelete(bool machine)
{
    const Page p = page(machine);
    if (p.files->currentRow() < 0)
        return;
    // Entry 0 belongs to the design page and entry 1 to the machine page. yes() reads it to tell
    // which of the two questions was answered.
    m_pending[machine ? 1 : 0] = QStringLiteral("Delete");
    p.del->setEnabled(false);
    p.rename->setEnabled(false);
    p.oldName->setText(p.files->currentItem()->text());
    p.oldName->show();
    const QString kind =
        machine ? QStringLiteral("Machine Configuration file") : QStringLiteral("Design file");
    // With no run sheets listed, one line names the kind of file to be deleted; with one or more,
    // the second panel adds that they will be deleted too.
    if (p.runSheets->count() == 0) {
        p.panel4->setText(kind + QStringLiteral(" to be deleted"));
        p.panel5->hide();
    } else {
        p.panel4->setText(QStringLiteral("If you delete ") + kind);
        p.panel5->setText(QStringLiteral("the Run Sheet files that use it will be deleted as well."));
        p.panel5->show();
    }
    p.panel4->show();
    p.panel6->setText(QStringLiteral("Do you want to delete the file?"));
    p.panel6->show();
    p.yes->show();
    p.no->show();
    // Exit stays hidden while the question is open; selectedState and listState bring it back.
    p.exit->hide();
    // No takes the focus, so the space bar answers No unless the user moves to Yes first.
    p.no->setFocus();
}

void TFrmFMng::askRename(bool machine)
{
    const Page p = page(machine);
    if (p.files->currentRow() < 0)
        return;
    m_pending[machine ? 1 : 0] = QStringLiteral("Rename");
    p.del->hide();
    p.rename->hide();
    // Emptied so that a name typed for an earlier question is not offered for this file.
    p.newName->clear();
    p.newName->show();
    // The list heading doubles as the caption of the new name field; selectedState and listState
    // restore its usual text.
    p.head->setText(machine ? QStringLiteral("New Machine Config. Name") : QStringLiteral("New Design Name"));
    p.oldName->setText(p.files->currentItem()->text());
    p.oldName->show();
    if (p.runSheets->count() == 0) {
        p.panel4->setText(machine ? QStringLiteral("Old Machine Configuration")
                                  : QStringLiteral("Old Design Name"));
        p.panel5->hide();
    } else {
        p.panel4->setText(machine ? QStringLiteral("If you rename Machine Configuration file")
                                  : QStringLiteral("If you rename Design file"));
        p.panel5->setText(QStringLiteral("the Run Sheet files that use it will be modified as well."));
        p.panel5->show();
    }
    p.panel4->show();
    p.panel6->setText(QStringLiteral("Do you want to rename the file?"));
    p.panel6->show();
    p.yes->show();
    p.no->show();
    p.exit->hide();
    p.no->setFocus();
}

void TFrmFMng::yes(bool machine)
{
    const Page p = page(machine);
    // The old name is read from the field filled when the question was asked, not from the list's
    // current row.
    const std::string oldName = p.oldName->text().toStdString();
    const std::string newName = p.newName->text().toStdString();
    const FileManagerFiles f = files();
    FileManagerFiles::Result result;
    if (m_pending[machine ? 1 : 0] == QLatin1String("Delete")) {
        if (machine) {
            const MoveToTrash trash = moveToTrash ? moveToTrash : [](const std::filesystem::path& path) {
                return QFile::moveToTrash(QString::fromStdString(path.string()));
            };
            MachineDeleteListing listing = m_machineListing;
            // The name comes from the question and the rest of the listing from the click that
            // selected the machine.
            listing.name = oldName;
            result = f.deleteMachine(listing, trash);
        } else {
            result = f.deleteDesign(oldName, items(p.runSheets));
        }
    } else if (m_pending[machine ? 1 : 0] == QLatin1String("Rename")) {
        result = machine ? f.renameMachine(oldName, newName, items(p.runSheets))
                         : f.renameDesign(oldName, newName, items(p.runSheets));
    }
    // Message and done are handled separately, so a request may finish and still report something.
    // If it is not done, the question stays open with both names in place, and the user can change
    // the new name and press Yes again.
    if (result.message)
        showError(QString::fromStdString(*result.message), this);
    if (result.done)
        listState(machine);
}

// The button handlers only fix the page for the shared functions: names ending in m act on the
// machine page, the others on the design page.
void TFrmFMng::JvXPB1Click()
{
    askDelete(false);
}
void TFrmFMng::JvXPB2Click()
{
    askRename(false);
}
void TFrmFMng::JvXPB3Click()
{
    yes(false);
}
// No touches no file. m_pending keeps its old value, which does no harm because the next question
// overwrites it before showing Yes again.
void TFrmFMng::JvXPB4Click()
{
    selectedState(false);
}
void TFrmFMng::JvXPB1mClick()
{
    askDelete(true);
}
void TFrmFMng::JvXPB2mClick()
{
    askRename(true);
}
void TFrmFMng::JvXPB3mClick()
{
    yes(true);
}
void TFrmFMng::JvXPB4mClick()
{
    selectedState(true);
}
// Serves the Exit buttons of both pages. reject() ends the modal loop and hides the dialog, which
// stays in memory for the next showing.
void TFrmFMng::JvXPB5Click()
{
    reject();
}
