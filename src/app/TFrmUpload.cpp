/*
 * Lets the user pick a machine, one of its run sheets, the kinds of content and a target folder,
 * then builds a package and writes it there. Every input change leads to updateUploadButton, which
 * alone decides from the widgets' current state whether the upload may start. The upload takes one
 * snapshot of the choices with request(), has the package built from it and writes the result
 * while the progress bar follows. FormActivate has to run before each showing, since the dialog
 * object keeps its widgets' contents between showings.
 */
#include "app/TFrmUpload.h"

#include "common/AccessCodes.h"
#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "plant/FileManagerFiles.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/StringLists.h"
#include "ui/DialogPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Made afresh for each query, so a listing uses the data folders and settings path in force at
// that moment.
FileManagerFiles lister()
{
    return FileManagerFiles(dataFolders(), settingsFilePath());
}

} // namespace

TFrmUpload::TFrmUpload(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmUpload"));
    setWindowTitle(QStringLiteral("Upload Data to Network"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    Panel1 = raisedHeading(QStringLiteral("Upload Files to Network"), this);
    layout->addWidget(Panel1);

    auto* choices = new QGridLayout;
    choices->addWidget(raisedHeading(QStringLiteral("Machine Configuration"), this), 0, 0);
    choices->addWidget(raisedHeading(QStringLiteral("Run Sheet"), this), 0, 1);
    CB1 = new QComboBox(this);
    CB2 = new QComboBox(this);
    choices->addWidget(CB1, 1, 0);
    choices->addWidget(CB2, 1, 1);
    layout->addLayout(choices);

    layout->addWidget(raisedHeading(QStringLiteral("Network Location"), this));
    JvEdit1 = new QLineEdit(this);
    JvEdit1->setAlignment(Qt::AlignCenter);
    layout->addWidget(JvEdit1);

    // The grey panel of what the package carries.
    CheckPanel = greyPanel(this);
    CheckPanel->setFocusPolicy(Qt::ClickFocus);
    auto* boxes = new QVBoxLayout(CheckPanel);
    // Box i, caption i and contents[i] in request() share one index, so the order of the captions
    // must match the PackageContent values used as indexes here.
    for (std::size_t i = 0; i < kPackageContentCount; ++i) {
        CBox[i] = new QCheckBox(QString::fromLatin1(kPackageContentCaptions[i]), CheckPanel);
        boxes->addWidget(CBox[i]);
    }
    layout->addWidget(CheckPanel);

    layout->addStretch(1);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);

    auto* buttons = new QHBoxLayout;
    JvXPB1 = new QPushButton(QStringLiteral("Browse the Network"), this);
    JvXPB2 = new QPushButton(QStringLiteral("Upload Files"), this);
    JvXPB3 = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {JvXPB1, JvXPB2, JvXPB3}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in the
        // location field would then press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    setFixedSize(420, 440);

    connect(JvXPB1, &QPushButton::clicked, this, &TFrmUpload::JvXPB1Click);
    connect(JvXPB2, &QPushButton::clicked, this, &TFrmUpload::JvXPB2Click);
    connect(JvXPB3, &QPushButton::clicked, this, &QDialog::accept);
    // activated comes only from a choice by the user, so refilling CB1 in FormActivate does not
    // load run sheets. currentIndexChanged also reports changes made by code, which keeps the
    // upload button in step.
    connect(CB1, &QComboBox::activated, this, &TFrmUpload::CB1Click);
    connect(CB1, &QComboBox::currentIndexChanged, this, &TFrmUpload::updateUploadButton);
    connect(CB2, &QComboBox::currentIndexChanged, this, &TFrmUpload::updateUploadButton);
    connect(JvEdit1, &QLineEdit::textChanged, this, &TFrmUpload::updateUploadButton);
    for (std::size_t i = 0; i < kPackageContentCount; ++i)
        connect(CBox[i], &QCheckBox::clicked, this, [this, i] {
            // Boxes up to and including Design go through the rule that ties a run sheet to its
            // design; the others only affect the upload button. clicked is not emitted by
            // setChecked, so a box ticked in code does not come back here.
            if (i <= static_cast<std::size_t>(PackageContent::Design))
                CBox1Click();
            else
                updateUploadButton();
            CheckPanel->setFocus();
        });
}

void TFrmUpload::showFromMenu()
{
    FormActivate();
    runModalCentred(*this);
}

void TFrmUpload::FormActivate()
{
    CB1->clear();
    CB1->addItems(toStringList(lister().machineNames()));
    // Adding items to an empty combo box selects the first one by itself; -1 takes that back, so
    // the user has to choose a machine.
    CB1->setCurrentIndex(-1);
    CB2->clear();
    CB2->setCurrentIndex(-1);
    for (QCheckBox* box : CBox)
        box->setChecked(false);
    JvEdit1->clear();
    ProgressBar->setValue(0);
    JvXPB2->setEnabled(false);
    Panel1->setFocus();
    emptyScratchFolder(dataFolders().NetZipFolder);
}

void TFrmUpload::JvXPB1Click()
{
    const QString start = JvEdit1->text();
    const QString folder =
        chooseFolder ? chooseFolder(this, start)
                     : QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for Folder"), start);
    // A cancelled choice returns an empty string and leaves the location already entered.
    if (!folder.isEmpty())
        JvEdit1->setText(folder);
}

void TFrmUpload::CB1Click()
{
    if (CB1->count() == 0 || CB1->currentIndex() < 0)
        return;
    CB2->clear();
    CB2->addItems(toStringList(lister().runSheetsOfMachine(CB1->currentText().toStdString())));
    // Again undoes the automatic selection of the first item, so the upload stays disabled until a
    // run sheet of the new machine is picked.
    CB2->setCurrentIndex(-1);
    updateUploadButton();
    CB1->setFocus();
}

// The rule works in both directions: with Run Sheet ticked, a click that clears Design ticks it
// again. Clearing Run Sheet leaves Design as it is.
void TFrmUpload::CBox1Click()
{
    if (CBox[static_cast<std::size_t>(PackageContent::RunSheet)]->isChecked())
        CBox[static_cast<std::size_t>(PackageContent::Design)]->setChecked(true);
    updateUploadButton();
}

void TFrmUpload::updateUploadButton()
{
    bool anyBox = false;
    for (const QCheckBox* box : CBox)
        anyBox = anyBox || box->isChecked();
    // The machine needs no test of its own, because CB2 is filled only after one was chosen.
    JvXPB2->setEnabled(!CB2->currentText().isEmpty() && anyBox && !JvEdit1->text().isEmpty());
}

UploadRequest TFrmUpload::request() const
{
    UploadRequest r;
    r.machine = CB1->currentText().toStdString();
    r.runSheet = CB2->currentText().toStdString();
    for (std::size_t i = 0; i < kPackageContentCount; ++i)
        r.contents[i] = CBox[i]->isChecked();
    return r;
}

void TFrmUpload::JvXPB2Click()
{
    // The slot is public and can be called without the button, so the same condition is tested
    // here.
    if (!JvXPB2->isEnabled())
        return;
    const UploadRequest r = request();
    ProgressBar->setValue(0);
    const UploadBuild build = buildUploadPackage(dataFolders(), r);
    // A refusal means there is no package to write. The dialog stays open with its choices, so the
    // user can change them and try again.
    if (build.refusal) {
        if (build.refusalIsInformation)
            showInformation(QString::fromStdString(*build.refusal), this);
        else
            showError(QString::fromStdString(*build.refusal), this);
        return;
    }
    try {
        // The fraction is cut to whole percent, for example 0.456 to 45, so the bar is set to 100
        // separately once the write has returned.
        build.package.write(
            uploadPackagePath(JvEdit1->text().toStdString(), r.runSheet),
            AccessCodes::TransferPackagePassword, PackageEncryption::Aes256,
            [this](double fraction) { ProgressBar->setValue(static_cast<int>(fraction * 100)); });
    } catch (const StratavueError& error) {
        showError(QString::fromStdString(error.what()), this);
        return;
    }
    ProgressBar->setValue(100);
    emptyScratchFolder(dataFolders().NetZipFolder);
    QString done = QStringLiteral("Files have been succesfully uploaded.");
    // Contents that were ticked but had nothing to send do not stop the upload; they are listed
    // one per line below the success message.
    if (!build.leftOut.empty()) {
        done += QStringLiteral("\r\n\r\nLeft out, nothing to send:");
        for (const std::string& line : build.leftOut)
            done += QStringLiteral("\r\n") + QString::fromStdString(line);
    }
    showInformation(done, this);
}
