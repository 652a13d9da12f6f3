/*
 * Brings a transfer package from a ZIP file into the data folders in two user steps. Browse resets
 * the form, unpacks the package into the scratch folder and ticks the kinds found there; Copy
 * turns the remaining ticks and the shown names into a copy plan, carries it out and empties the
 * scratch folder. That folder is the state the two steps share: Copy lists its files again instead
 * of keeping the package in memory, so nothing may change it in between. The Copy button follows
 * the ticks and stays disabled until a package has been recognised.
 */
#include "app/TFrmDownload.h"

#include "common/AccessCodes.h"
#include "common/DataFolders.h"
#include "ui/ChildRegistry.h"
#include "ui/MdiChild.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"
#include "ui/DialogPanels.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Position of a content kind in CBox, CBoxC, the recognised contents and the copy choice. These
// arrays run in parallel, so one index means the same kind in each of them.
constexpr std::size_t index(PackageContent c)
{
    return static_cast<std::size_t>(c);
}

std::filesystem::path scratchFolder()
{
    return dataFolders().NetZipFolder;
}

} // namespace

TFrmDownload::TFrmDownload(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmDownload"));
    setWindowTitle(QStringLiteral("Download File from Network"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    Panel1 = raisedHeading(QStringLiteral("Download Files from Network"), this);
    layout->addWidget(Panel1);

    auto* names = new QGridLayout;
    // The edit is taken by reference to the member pointer, so the widget created here ends up in
    // JvEdit1 to JvEdit4.
    const auto nameRow = [&](int row, const QString& caption, QLineEdit*& edit) {
        names->addWidget(new QLabel(caption, this), row, 0);
        edit = new QLineEdit(this);
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignCenter);
        names->addWidget(edit, row, 1);
    };
    nameRow(0, QStringLiteral("Network File"), JvEdit1);
    nameRow(1, QStringLiteral("Machine Configuration"), JvEdit2);
    nameRow(2, QStringLiteral("Run Sheet"), JvEdit3);
    nameRow(3, QStringLiteral("Design"), JvEdit4);
    layout->addLayout(names);

    // What the package holds (shown only) beside what the user keeps ticked for copying.
    auto* panels = new QHBoxLayout;
    QFrame* held = greyPanel(this);
    Panel2 = held;
    auto* heldBoxes = new QVBoxLayout(held);
    QFrame* copied = greyPanel(this);
    auto* copyBoxes = new QVBoxLayout(copied);
    // Both columns are filled in one loop, so row i stands for the same kind on either side; that
    // is why the copy boxes need no caption of their own.
    for (std::size_t i = 0; i < kPackageContentCount; ++i) {
        CBox[i] = new QCheckBox(QString::fromLatin1(kPackageContentCaptions[i]), held);
        heldBoxes->addWidget(CBox[i]);
        CBoxC[i] = new QCheckBox(copied);
        copyBoxes->addWidget(CBoxC[i]);
    }
    // Disabling the panel disables the boxes on it: clicks cannot change what the package holds,
    // while setChecked from recognize still works.
    Panel2->setEnabled(false);
    panels->addWidget(held, 1);
    panels->addWidget(copied);
    layout->addLayout(panels);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(
        QStringLiteral("IMPORTANT\nCopied files will\noverwrite existing files\nwith the same name"));
    Memo1->setFixedHeight(82);
    Memo1->installEventFilter(this);
    layout->addWidget(Memo1);

    layout->addStretch(1);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);

    auto* buttons = new QHBoxLayout;
    JvXPB1 = new QPushButton(QStringLiteral("Browse the Network"), this);
    JvXPB2 = new QPushButton(QStringLiteral(" Copy"), this);
    JvXPB3 = new QPushButton(QStringLiteral("Cancel"), this);
    JvXPB4 = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {JvXPB1, JvXPB2, JvXPB3, JvXPB4}) {
        // A push button in a dialog is auto-default unless told otherwise, and Enter could then
        // press it.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    setFixedSize(440, 530);

    connect(JvXPB1, &QPushButton::clicked, this, &TFrmDownload::JvXPB1Click);
    connect(JvXPB2, &QPushButton::clicked, this, &TFrmDownload::JvXPB2Click);
    // Cancel clears the form and leaves the dialog open; Close is the button that ends it.
    connect(JvXPB3, &QPushButton::clicked, this, &TFrmDownload::FormActivate);
    connect(JvXPB4, &QPushButton::clicked, this, &QDialog::accept);
    // The clicked signal follows the user's clicks, not setChecked, so ticks set by FormActivate
    // and recognize do not run these rules. Positions up to Design go through CBox11Click, the
    // others just refresh the Copy button.
    for (std::size_t i = 0; i < kPackageContentCount; ++i)
        connect(CBoxC[i], &QCheckBox::clicked, this, [this, i] {
            if (i <= index(PackageContent::Design))
                CBox11Click();
            else
                updateCopyButton();
        });
}

bool TFrmDownload::eventFilter(QObject* watched, QEvent* event)
{
    // The notice is for reading only: focus moves on to the main panel.
    if (watched == Memo1 && event->type() == QEvent::FocusIn)
        Panel1->setFocus();
    return QDialog::eventFilter(watched, event);
}

void TFrmDownload::showFromMenu()
{
    FormActivate();
    runModalCentred(*this);
}

// Puts the form into its state without a package. The copy boxes are disabled as well as cleared,
// because a box counts for the Copy button when it is both ticked and enabled.
void TFrmDownload::FormActivate()
{
    for (QLineEdit* edit : {JvEdit1, JvEdit2, JvEdit3, JvEdit4})
        edit->clear();
    for (std::size_t i = 0; i < kPackageContentCount; ++i) {
        CBox[i]->setChecked(false);
        CBoxC[i]->setChecked(false);
        CBoxC[i]->setEnabled(false);
    }
    ProgressBar->setValue(0);
    JvXPB2->setEnabled(false);
    Panel1->setFocus();
}

void TFrmDownload::JvXPB1Click()
{
    const QString start = QDir::homePath();
    const QString path = choosePackage
                             ? choosePackage(this, start)
                             : QFileDialog::getOpenFileName(this, QStringLiteral("Open"), start,
                                                            QStringLiteral("Stratavue ZIP files (*.zip)"));
    // Cancelling returns before the reset, so a package unpacked earlier stays listed and can
    // still be copied.
    if (path.isEmpty())
        return;
    // A new package starts over: nothing of the previous one stays listed or copyable.
    FormActivate();
    // Must come before unpacking: recognize goes by the file names in this folder, and members
    // left from an earlier package would be taken for part of the new one.
    emptyScratchFolder(scratchFolder());
    try {
        // The reported fraction is scaled to the bar's range of 0 to 100, so 0.25 shows as 25.
        const TransferPackage package = TransferPackage::read(
            path.toStdString(), AccessCodes::TransferPackagePassword, {},
            [this](double fraction) { ProgressBar->setValue(static_cast<int>(fraction * 100)); });
        unpackToScratch(package, scratchFolder());
    } catch (const PackageRefused& refused) {
        refuse(QString::fromUtf8(refused.what()));
        return;
    } catch (const StratavueError& error) {
        // Unpacking may have stopped halfway, so whatever it wrote is removed before the error is
        // shown.
        emptyScratchFolder(scratchFolder());
        showError(QString::fromStdString(error.what()), this);
        return;
    }
    recognize(QFileInfo(path).fileName());
    showInformation(
        QStringLiteral("Files have been succesfully downloaded. \r\n\r\nPlease make sure that files you "
                       "want to copy are checked on the gray panel. You can uncheck the ones you do not "
                       "want to install. \r\n\r\nPress 'Copy' button to complete the download."),
        this);
}

void TFrmDownload::refuse(const QString& cause)
{
    emptyScratchFolder(scratchFolder());
    ProgressBar->setValue(0);
    // The refusal says why, so that a wrong password is told apart from a damaged or foreign file.
    showError(
        QStringLiteral("The file you tried to download is not compatible with Stratavue *.ZIP file format. "
                       "Operation Canceled.\r\n\r\n") +
            cause,
        this);
}

// Fills the form from the files now in the scratch folder, so it has to follow a successful
// unpacking. A kind found there is ticked on both sides and may be unticked for copying; a kind
// not found stays unticked and disabled, which keeps it out of the copy choice.
void TFrmDownload::recognize(const QString& packageName)
{
    const PackageRecognition r = recognizePackage(scratchFileNames(scratchFolder()));
    JvEdit1->setText(packageName);
    JvEdit2->setText(QString::fromStdString(r.machine));
    JvEdit3->setText(QString::fromStdString(r.runSheet));
    JvEdit4->setText(QString::fromStdString(r.design));
    for (std::size_t i = 0; i < kPackageContentCount; ++i) {
        CBox[i]->setChecked(r.contents[i]);
        CBoxC[i]->setChecked(r.contents[i]);
        CBoxC[i]->setEnabled(r.contents[i]);
    }
    updateCopyButton();
}

// Clearing Design clears the run sheet box with it, and ticking the run sheet while Design is
// clear is undone at once. The button is refreshed last, since the rule may just have removed the
// last tick.
void TFrmDownload::CBox11Click()
{
    if (!CBoxC[index(PackageContent::Design)]->isChecked())
        CBoxC[index(PackageContent::RunSheet)]->setChecked(false);
    updateCopyButton();
}

void TFrmDownload::updateCopyButton()
{
    bool any = false;
    for (const QCheckBox* box : CBoxC)
        any = any || (box->isChecked() && box->isEnabled());
    JvXPB2->setEnabled(any);
}

void TFrmDownload::JvXPB2Click()
{
    // Covers calls that do not come from a click, which a disabled button would already have
    // stopped.
    if (!JvXPB2->isEnabled())
        return;
    if (monitorOnTop && monitorOnTop()) {
        // An access granted earlier is wiped first, so the check below depends on what this
        // password dialog grants; if it ends without granting any, the copy is dropped.
        hardwareAccess() = {};
        {
            TFrmDMpswd password(this);
            password.JvgLabel1->setText(QStringLiteral("Please type your user name and password to copy"));
            password.JvgLabel2->setText(QStringLiteral("selected files to the Deposition Monitor"));
            runModalCentred(password);
        }
        if (!hardwareAccess().DMUserAccess)
            return;
    }

    PackageCopyChoice choice;
    for (std::size_t i = 0; i < kPackageContentCount; ++i)
        choice.copy[i] = CBoxC[i]->isChecked();
    choice.machine = JvEdit2->text().toStdString();
    choice.runSheet = JvEdit3->text().toStdString();
    choice.design = JvEdit4->text().toStdString();
    // The plan is worked out before a file is touched, so that the question about an open run
    // sheet can look at its steps and still stop the copy.
    const PackageCopyPlan plan = planPackageCopy(dataFolders(), scratchFileNames(scratchFolder()), choice);
    if (!confirmOpenRunSheetReplaced(plan, choice.runSheet))
        return;
    try {
        carryOutPackageCopy(scratchFolder(), plan);
    } catch (const StratavueError& error) {
        // After a failure the scratch folder, the ticks and the Copy button stay as they are, so
        // the user can try again.
        showError(QString::fromStdString(error.what()), this);
        return;
    }
    if (plan.imageFolderMissing)
        showInformation(QString::fromStdString(missingImageFolderMessage(choice.machine)), this);
    emptyScratchFolder(scratchFolder());
    // The members are gone: a second Copy has nothing to copy.
    for (QCheckBox* box : CBoxC)
        box->setEnabled(false);
    JvXPB2->setEnabled(false);
    showInformation(QStringLiteral("Files have been succesfully copied."), this);
}

// True means go on. The open window is matched by its title without regard to case, so "Filter1"
// and "FILTER1" count as the same run sheet; the question comes up just when the plan also has a
// step for a run sheet member.
bool TFrmDownload::confirmOpenRunSheetReplaced(const PackageCopyPlan& plan, const std::string& runSheet)
{
    // The run sheet open in its window would be replaced under it: ask first, as Save As does.
    ChildRegistry* registry = ChildRegistry::current();
    MdiChild* open = registry != nullptr ? registry->findKind(ChildKind::RunSheet) : nullptr;
    if (open == nullptr || open->windowTitle().compare(QString::fromStdString(runSheet), Qt::CaseInsensitive) != 0)
        return true;
    const bool replacesIt = std::any_of(plan.steps.begin(), plan.steps.end(), [&](const PackageCopyStep& step) {
        return packageMemberKind(step.member) == MemberKind::RunSheet;
    });
    if (!replacesIt)
        return true;
    return askQuestion(QStringLiteral("The Run Sheet ' %1 ' is open in a Run Sheet window. Copying replaces its "
                                      "file. Do you want to continue?")
                           .arg(QString::fromStdString(runSheet)),
                       MessageButtons::YesNo, this) == MessageAnswer::Yes;
}
