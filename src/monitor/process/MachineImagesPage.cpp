/*
 * Shows one JPEG at a time from a machine's image folder and lets the operator step through, open,
 * save and copy pictures. Browsing starts from a folder index, opening from a file dialog, and
 * both end in loadPicture, which finishes later and runs a callback that fills in the name and
 * counter. The decoded image and the file's bytes are kept side by side: copying uses the first,
 * saving the second. ImageUpDownLock separates counter updates made by the program from steps made
 * by the operator.
 */
#include "monitor/process/MachineImagesPage.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/pictures/MachinePictureFile.h"
#include "ui/MessageHelper.h"
#include "ui/PictureFolder.h"
#include "ui/PictureLoader.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPictureFilter =
    QStringLiteral("All(*.jpg *.jpeg) (*.jpg *.jpeg);;JPG Image File (*.jpg);;JPEG Image File (*.jpeg)");
const QString kNoDesktop = QStringLiteral("No Desktop Folder found.");

} // namespace

// Builds the frame and the control column, then empties the page. Signals are connected after the
// controls are set up, so the spin box's first value change, from 0 to 1 by setRange, does not try
// to load a picture.
MachineImagesPage::MachineImagesPage(std::function<QString()> browsedMachine,
                                     std::function<QString()> processMachine, QWidget* parent)
    : QWidget(parent), m_browsedMachine(std::move(browsedMachine)), m_processMachine(std::move(processMachine))
{
    // The frame sits at fixed pixel positions of the page, as the fitting rule gives them.
    Panel238 = new QFrame(this);
    Panel238->setObjectName(QStringLiteral("Panel238"));
    Panel238->setFrameShape(QFrame::Box);
    Image1 = new QLabel(Panel238);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    m_pictureLoader = new PictureLoader(this, Panel238);
    pictureProgress = m_pictureLoader->progressBar();

    auto* side = new QWidget(this);
    side->setGeometry(862, 14, 150, 330);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    JvEdit30 = new QLineEdit(side);
    JvEdit30->setObjectName(QStringLiteral("JvEdit30"));
    JvEdit30->setAlignment(Qt::AlignCenter);
    layout->addWidget(JvEdit30);
    JvGHP80 = new QLabel(QStringLiteral(" "), side);
    JvGHP80->setObjectName(QStringLiteral("JvGHP80"));
    JvGHP80->setAlignment(Qt::AlignCenter);
    layout->addWidget(JvGHP80);
    UpDown = new QSpinBox(side);
    UpDown->setObjectName(QStringLiteral("UpDown"));
    // A single position until a loaded picture supplies the real count through showCounter.
    UpDown->setRange(1, 1);
    UpDown->setAlignment(Qt::AlignCenter);
    layout->addWidget(UpDown);
    const auto button = [side, layout](const char* caption, const char* hint, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(caption), side);
        b->setToolTip(QString::fromLatin1(hint));
        b->setObjectName(QString::fromLatin1(name));
        layout->addWidget(b);
        return b;
    };
    JvXPB24 = button("Images", "Show the first Image from the Image Folder", "JvXPB24");
    JvXPB20 = button("New Image", "Open New Image", "JvXPB20");
    JvXPB21 = button("Save Image", "Save Image in the Image Folder", "JvXPB21");
    JvXPB22 = button("Copy Image", "Copy Image to Clipboard", "JvXPB22");
    JvXPB23 = button("Image Folder", "Open Image Folder", "JvXPB23");
    layout->addStretch();

    connect(JvXPB24, &QPushButton::clicked, this, [this] { JvXPB24Click(); });
    connect(JvXPB20, &QPushButton::clicked, this, [this] { JvXPB20Click(); });
    connect(JvXPB21, &QPushButton::clicked, this, [this] { JvXPB21Click(); });
    connect(JvXPB22, &QPushButton::clicked, this, [this] { JvXPB22Click(); });
    connect(JvXPB23, &QPushButton::clicked, this, [this] { JvXPB23Click(); });
    connect(UpDown, &QSpinBox::valueChanged, this, [this] { UpDownClick(); });
    hidePicture();
}

// Joins the two parts without adding a separator, so the configured folder has to bring its own.
// An empty machine name gives the base folder itself.
QString MachineImagesPage::folderOf(const QString& machine) const
{
    return QString::fromStdString(dataFolders().MachineImagesFolder) + machine;
}

QStringList MachineImagesPage::imageFiles(const QString& folder) const
{
    return pictureFiles(folder);
}

// Returns an empty string when the dialog is cancelled. A set choosePicture replaces the dialog
// entirely.
QString MachineImagesPage::pick(const QString& title, const QString& folder)
{
    if (choosePicture)
        return choosePicture(title, folder, kPictureFilter);
    QFileDialog dialog(this, title, folder, kPictureFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setSizeGripEnabled(true);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                   : QString();
}

// Brings the page back to the empty frame. Clearing the image and its bytes also matters for Copy
// and Save, which test them before acting.
void MachineImagesPage::hidePicture()
{
    // A picture still being read would otherwise show up after the frame was emptied.
    m_pictureLoader->cancel();
    m_frame = kEmptyImageFrame;
    Panel238->setGeometry(m_frame.left, m_frame.top, m_frame.width, m_frame.height);
    Image1->setGeometry(0, 0, m_frame.width, m_frame.height);
    Image1->hide();
    Image1->clear();
    m_picture = QImage();
    m_pictureBytes.clear();
}

// Returns before the picture is there; anything that depends on it belongs in `whenShown`, which
// is skipped when reading fails.
void MachineImagesPage::loadPicture(const QString& path, std::function<void()> whenShown)
{
    // The picture comes scaled to its frame, which follows from its size alone; the page keeps it
    // no larger than the decoder's nearest reduced scale to the frame.
    PictureRequest request{PictureRequest::Kinds::Jpeg,
                           [](QSize natural) {
                               // The same fitting rule sizes the decoded picture here and the
                               // frame below, so the two agree.
                               const ImageFrame frame = fitImageFrame(natural.width(), natural.height());
                               return QSize(frame.width, frame.height);
                           },
                           true};
    // The rectangle is a strip 20 pixels high across the middle of the current frame. For a frame
    // of 600 by 400 it starts at x 20, y 190 and is 560 wide.
    m_pictureLoader->load(path, QRect(20, m_frame.height / 2 - 10, m_frame.width - 40, 20), std::move(request),
                          [this, whenShown = std::move(whenShown)](const PictureLoader::Picture& picture) {
                              if (!picture.ok) {
                                  // The page keeps its previous picture.
                                  showError(QString::fromStdString(picture.message), this);
                                  return;
                              }
                              // The frame follows the natural size, not the reduced image, so the
                              // decoder's choice of scale does not alter the layout.
                              m_frame = fitImageFrame(picture.natural.width(), picture.natural.height());
                              Panel238->setGeometry(m_frame.left, m_frame.top, m_frame.width, m_frame.height);
                              Image1->setGeometry(0, 0, m_frame.width, m_frame.height);
                              Image1->setPixmap(QPixmap::fromImage(picture.shown));
                              Image1->show();
                              m_picture = picture.image;
                              // Keeping the file's own bytes lets Save write the picture without
                              // encoding it again.
                              m_pictureBytes = picture.bytes;
                              if (whenShown)
                                  whenShown();
                          });
}

// The lock goes along with the spin box because changing its value runs UpDownClick, which would
// load a picture again unless the lock is set.
void MachineImagesPage::showCounter(int position, int count)
{
    showPictureCounter(*JvGHP80, *UpDown, ImageUpDownLock, position, count);
}

void MachineImagesPage::reset()
{
    hidePicture();
    JvEdit30->clear();
    JvGHP80->setText(QStringLiteral(" "));
}

// `index` counts from 0. A missing folder leaves the page untouched, whereas a folder with no
// picture at that index empties it and shows "0 of 0".
void MachineImagesPage::ShowMachineImages(int index)
{
    const QString folder = folderOf(m_browsedMachine ? m_browsedMachine() : QString());
    if (!QDir(folder).exists())
        return;
    const std::optional<FolderPicture> picture = pictureAt(folder, index);
    if (!picture) {
        hidePicture();
        JvEdit30->clear();
        JvGHP80->setText(QStringLiteral("0 of 0"));
        return;
    }
    // Name and counter change only once the picture is shown, so after a failed read they still
    // describe the previous one.
    loadPicture(picture->path, [this, picture = *picture] {
        JvEdit30->setText(picture.name);
        showCounter(picture.position, picture.count);
    });
}

// Goes to the first picture and clears the lock, so that one left set does not swallow the
// operator's next step.
void MachineImagesPage::JvXPB24Click()
{
    ShowMachineImages(0);
    ImageUpDownLock = false;
}

// The counter starts at 1 and the index at 0: position 3 loads index 2. A locked change is skipped
// once, and the lock is then released.
void MachineImagesPage::UpDownClick()
{
    if (!ImageUpDownLock)
        ShowMachineImages(UpDown->value() - 1);
    ImageUpDownLock = false;
}

// Opens a picture from anywhere. The folder is counted before and after the dialog because files
// can be deleted in Qt's own file dialog; after a cancel, a changed count reloads the first image.
void MachineImagesPage::JvXPB20Click()
{
    const QString processMachine = m_processMachine ? m_processMachine() : QString();
    const int before = static_cast<int>(imageFiles(folderOf(processMachine)).size());
    // kNoDesktop is a message held in place of a path, so it is replaced by an empty start folder.
    const QString picked =
        pick(QStringLiteral("Open New Image"), DesktopFolder == kNoDesktop ? QString() : DesktopFolder);
    if (picked.isEmpty()) {
        if (static_cast<int>(imageFiles(folderOf(processMachine)).size()) != before)
            JvXPB24Click();
        return;
    }
    if (!QFileInfo::exists(picked))
        return;
    loadPicture(picked, [this, picked] {
        JvEdit30->setText(QFileInfo(picked).completeBaseName());
        // A picture opened this way has no position in the machine's folder, hence the blank
        // counter. The start folder moves only after a successful read.
        JvGHP80->setText(QStringLiteral(" "));
        DesktopFolder = QFileInfo(picked).absolutePath() + "/";
    });
}

// Picks a picture from the browsed machine's folder. A file that pickedPicture cannot place in
// that folder is not shown; the page then reloads only if the number of pictures changed.
void MachineImagesPage::JvXPB23Click()
{
    const QString machine = m_browsedMachine ? m_browsedMachine() : QString();
    const QString folder = folderOf(machine) + "/";
    const int before = static_cast<int>(imageFiles(folder).size());
    const QString picked = pick(QStringLiteral("Open ") + machine + QStringLiteral(" Image Folder"), folder);
    const std::optional<FolderPicture> inFolder = pickedPicture(folder, picked);
    if (inFolder) {
        loadPicture(picked, [this, picture = *inFolder] {
            JvEdit30->setText(picture.name);
            showCounter(picture.position, picture.count);
        });
        return;
    }
    if (static_cast<int>(imageFiles(folder).size()) != before)
        JvXPB24Click();
}

// Saves the shown picture under the typed name into the process machine's folder, which may differ
// from the folder being browsed. Each failed check returns with the page as it was.
void MachineImagesPage::JvXPB21Click()
{
    if (m_pictureBytes.isEmpty() || Image1->isHidden())
        return;
    std::string why;
    const std::optional<std::string> file = imageFileName(JvEdit30->text().toStdString(), &why);
    if (!file) {
        showWarning(QString::fromStdString(why) + QStringLiteral(" Operation canceled."), this);
        return;
    }
    const QString fileName = QString::fromStdString(*file);
    // Drops five characters, the length of ".jpeg": "Pump.jpeg" becomes "Pump" for the messages
    // and the name box.
    const QString name = fileName.chopped(5);
    const QString folder = folderOf(m_processMachine ? m_processMachine() : QString());
    const QString target = folder + "/" + fileName;
    if (QFileInfo::exists(target)) {
        SaveConfirmAnswer = static_cast<int>(
            showMessage(QStringLiteral("The Image ' ") + name +
                            QStringLiteral(" ' already exists. Do you want to overwrite it ?"),
                        MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes, this));
        // No and Cancel both end the save; only Yes replaces the file.
        if (SaveConfirmAnswer != static_cast<int>(MessageAnswer::Yes))
            return;
    }
    try {
        // A missing machine folder is reported, not created.
        if (!QDir(folder).exists())
            throw FileIoError("The folder ' " + folder.toStdString() + " ' does not exist.", folder.toStdString());
        writeFileAtomically(target.toStdString(), pictureBytes(m_pictureBytes));
    } catch (const StratavueError& error) {
        showError(QString::fromStdString(error.what()), this);
        return;
    }
    JvEdit30->setText(name);
    // The folder is read again because a new file can change both the count and the picture's
    // position.
    const std::optional<FolderPicture> saved = pickedPicture(folder + "/", target);
    if (!saved)
        return;
    showCounter(saved->position, saved->count);
    showInformation(QStringLiteral("The Image ' ") + name + QStringLiteral(" ' has been saved."), this);
}

// Copies the decoded image the page holds, which may be smaller than the file's picture.
void MachineImagesPage::JvXPB22Click()
{
    if (!m_picture.isNull() && !Image1->isHidden())
        QGuiApplication::clipboard()->setImage(m_picture);
}
