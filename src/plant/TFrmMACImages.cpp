// The Images tab of the machine manager: the configuration's pictures, one at a time.

#include "plant/TFrmMAC.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/pictures/MachinePictureFile.h"
#include "ui/PictureFolder.h"
#include "ui/PictureLoader.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Qt separates the filters with two semicolons, and the first one is preselected.
const QString kPictureFilter =
    QStringLiteral("All (*.jpg *.jpeg);;JPG Image File (*.jpg);;JPEG Image File (*.jpeg)");
// Not a path but a marker that ImageDialogFolder may hold; JvXPB2Click compares against it before
// opening the dialog.
const QString kNoDesktop = QStringLiteral("No Desktop Folder found.");

// If TFrmMAC::choosePicture is set, it answers in place of the file dialog. An empty string means
// that nothing was picked.
QString choosePictureFile(QWidget* parent, const QString& title, const QString& folder)
{
    if (TFrmMAC::choosePicture)
        return TFrmMAC::choosePicture(parent, title, folder, kPictureFilter);
    return QFileDialog::getOpenFileName(parent, title, folder, kPictureFilter);
}

} // namespace

void TFrmMAC::buildImagesTab(QWidget* tab)
{
    // The frame sits at fixed pixel positions of the tab, as the layout rule gives them.
    Panel19 = new QFrame(tab);
    Panel19->setFrameShape(QFrame::Box);
    Image1 = new QLabel(Panel19);
    // The label stretches its pixmap to its own size, so the label's geometry must follow the
    // frame whenever that changes.
    Image1->setScaledContents(true);
    Image1->hide();
    m_pictureLoader = new PictureLoader(this, Panel19);
    pictureProgress = m_pictureLoader->progressBar();

    auto* side = new QWidget(tab);
    side->setGeometry(436, 10, 130, 300);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    JvEdit6 = new QLineEdit(side);
    JvEdit6->setAlignment(Qt::AlignCenter);
    // The slash, the dot and the colon are not in the set, so typed text cannot name another
    // folder or add an extension. The pattern also matches empty text, which is why JvXPB3Click
    // tests for that itself.
    JvEdit6->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Za-z \\-_@#$%&()\\[\\]?]*")), JvEdit6));
    layout->addWidget(JvEdit6);
    JvGHP1 = new QLabel(QStringLiteral(" "), side);
    JvGHP1->setAlignment(Qt::AlignCenter);
    layout->addWidget(JvGHP1);
    UpDown = new QSpinBox(side);
    // The stepper counts from 1, the picture positions from 0; UpDownClick converts.
    UpDown->setRange(1, 1);
    UpDown->setAlignment(Qt::AlignCenter);
    layout->addWidget(UpDown);
    JvXPB4 = new QPushButton(QStringLiteral("Images"), side);
    JvXPB4->setToolTip(QStringLiteral("Show the first Image from the Image Folder"));
    JvXPB2 = new QPushButton(QStringLiteral("New Image"), side);
    JvXPB2->setToolTip(QStringLiteral("Open New Image"));
    JvXPB3 = new QPushButton(QStringLiteral("Save Image"), side);
    JvXPB3->setToolTip(QStringLiteral("Save Image in the Image Folder"));
    JvXPB6 = new QPushButton(QStringLiteral("Copy Image"), side);
    JvXPB6->setToolTip(QStringLiteral("Copy Image to Clipboard"));
    JvXPB5 = new QPushButton(QStringLiteral("Image Folder"), side);
    JvXPB5->setToolTip(QStringLiteral("Open Image Folder"));
    for (QPushButton* b : {JvXPB4, JvXPB2, JvXPB3, JvXPB6, JvXPB5})
        layout->addWidget(b);
    layout->addStretch();

    connect(JvXPB4, &QPushButton::clicked, this, [this] { JvXPB4Click(); });
    connect(JvXPB2, &QPushButton::clicked, this, [this] { JvXPB2Click(); });
    connect(JvXPB3, &QPushButton::clicked, this, [this] { JvXPB3Click(); });
    connect(JvXPB5, &QPushButton::clicked, this, [this] { JvXPB5Click(); });
    connect(JvXPB6, &QPushButton::clicked, this, [this] { JvXPB6Click(); });
    // valueChanged also fires when the code sets the value, not only when the user steps;
    // ImageStepperQuiet tells the two apart.
    connect(UpDown, &QSpinBox::valueChanged, this, [this] { UpDownClick(); });
    // Comes last because it needs the frame, the label and the loader, and gives the first two
    // their initial geometry.
    hidePicture();
}

// The machine's name is appended without a separator, so MachineImagesFolder has to bring its own.
// The result has no slash at the end; callers add one where they need it.
QString TFrmMAC::imageFolder() const
{
    return QString::fromStdString(dataFolders().MachineImagesFolder) + Panel9->text();
}

// Lists the folder afresh at each call, so comparing two counts shows whether files came or went
// in between.
QStringList TFrmMAC::imageFiles() const
{
    return pictureFiles(imageFolder());
}

void TFrmMAC::hidePicture()
{
    // A picture still being read would otherwise show up after the frame was emptied.
    m_pictureLoader->cancel();
    // m_frame has to be reset along with the widgets, because loadPicture places the progress bar
    // by it.
    m_frame = kEmptyMachineImageFrame;
    Panel19->setGeometry(m_frame.left, m_frame.top, m_frame.width, m_frame.height);
    Image1->setGeometry(0, 0, m_frame.width, m_frame.height);
    Image1->hide();
    Image1->clear();
    m_picture = QImage();
    m_pictureBytes.clear();
}

// Keeps three forms of the picture: the scaled one for the label, the full-size image for the
// clipboard, and the bytes that JvXPB3Click writes to the folder. The frame is worked out from the
// full size, not from the scaled copy.
void TFrmMAC::showPicture(const PictureLoader::Picture& picture)
{
    m_frame = layoutMachineImageFrame(picture.image.width(), picture.image.height());
    Panel19->setGeometry(m_frame.left, m_frame.top, m_frame.width, m_frame.height);
    Image1->setGeometry(0, 0, m_frame.width, m_frame.height);
    Image1->setPixmap(QPixmap::fromImage(picture.shown));
    Image1->show();
    m_picture = picture.image;
    m_pictureBytes = picture.bytes;
}

// whenShown runs only after the picture has been accepted and shown, so name and counter never
// change for one that was refused. It can run after the caller has returned, so callers capture
// what they need by value.
void TFrmMAC::loadPicture(const QString& path, std::function<void()> whenShown)
{
    // The picture comes scaled to its frame, which follows from its size alone.
    PictureRequest request{PictureRequest::Kinds::Jpeg, [](QSize natural) {
                               const MachineImageFrame frame =
                                   layoutMachineImageFrame(natural.width(), natural.height());
                               return QSize(frame.width, frame.height);
                           }};
    // The bar is 16 pixels high and centred in the frame as it stands now, not in that of the
    // coming picture. For a frame 400 wide and 300 high it starts at 10, 300 / 2 - 8 = 142 and is
    // 380 wide.
    m_pictureLoader->load(path, QRect(10, m_frame.height / 2 - 8, m_frame.width - 20, 16), std::move(request),
                          [this, whenShown = std::move(whenShown)](const PictureLoader::Picture& picture) {
                              // A refused picture leaves the one shown, with its name and place.
                              if (!picture.ok) {
                                  showError(QString::fromStdString(picture.message), this);
                                  return;
                              }
                              showPicture(picture);
                              if (whenShown)
                                  whenShown();
                          });
}

void TFrmMAC::resetImagesTab()
{
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet4), true);
    hidePicture();
    JvEdit6->clear();
    JvGHP1->setText(QStringLiteral(" "));
}

// k counts from 0. A missing folder leaves the tab as it is, while a folder that yields no picture
// empties the tab and shows 0 of 0.
void TFrmMAC::ShowMachineImageAt(int k)
{
    if (!QDir(imageFolder()).exists())
        return;
    const std::optional<FolderPicture> picture = pictureAt(imageFolder(), k);
    if (!picture) {
        hidePicture();
        JvEdit6->clear();
        JvGHP1->setText(QStringLiteral("0 of 0"));
        return;
    }
    loadPicture(picture->path, [this, picture = *picture] {
        JvEdit6->setText(picture.name);
        showPictureCounter(*JvGHP1, *UpDown, ImageStepperQuiet, picture.position, picture.count);
    });
}

void TFrmMAC::JvXPB4Click()
{
    ShowMachineImageAt(0);
    // Cleared so that the user's next step is not swallowed by UpDownClick.
    ImageStepperQuiet = false;
}

void TFrmMAC::UpDownClick()
{
    // While the flag is set the change came from the counter display, and loading again would be
    // pointless. The flag swallows one change and is cleared below. A value of 3 asks for position
    // 2.
    if (!ImageStepperQuiet)
        ShowMachineImageAt(UpDown->value() - 1);
    ImageStepperQuiet = false;
}

void TFrmMAC::JvXPB2Click()
{
    // Files can be deleted or added inside the file dialog, so the count is taken before it opens
    // and compared after a cancel; if it differs, the first picture of the folder is shown again.
    const int before = static_cast<int>(imageFiles().size());
    const QString picked = choosePictureFile(this, QStringLiteral("Open New Image"),
                                             ImageDialogFolder == kNoDesktop ? QString() : ImageDialogFolder);
    if (picked.isEmpty()) {
        if (static_cast<int>(imageFiles().size()) != before)
            JvXPB4Click();
        return;
    }
    if (!QFileInfo::exists(picked))
        return;
    loadPicture(picked, [this, picked] {
        // completeBaseName cuts only the last extension: "lamp.old.jpg" becomes "lamp.old".
        JvEdit6->setText(QFileInfo(picked).completeBaseName());
        // The picked picture is not treated as one of the machine's folder, so it has no position
        // to show; the counter stays blank until it is saved.
        JvGHP1->setText(QStringLiteral(" "));
        // Remembered only once the picture was shown, so a refused file does not change where the
        // next dialog opens.
        ImageDialogFolder = QFileInfo(picked).absolutePath() + "/";
    });
}

void TFrmMAC::JvXPB3Click()
{
    // After hidePicture the bytes are empty and the label hidden, so there is nothing to save.
    if (m_pictureBytes.isEmpty() || Image1->isHidden())
        return;
    const QString name = JvEdit6->text();
    if (name.trimmed().isEmpty()) {
        // An empty name would store a hidden file ".jpeg".
        showInformation(QStringLiteral("Please type a name for the image. Operation canceled."), this);
        return;
    }
    // The extension is always .jpeg, so a picture opened as "lamp.jpg" is stored as "lamp.jpeg"
    // and the overwrite question looks for that name only.
    const QString file = name + QStringLiteral(".jpeg");
    const QString target = imageFolder() + "/" + file;
    if (QFileInfo::exists(target)) {
        MachineDialogAnswer = static_cast<int>(
            showMessage(QStringLiteral("The Image ' ") + name +
                            QStringLiteral(" ' already exists. Do you want to overwrite it ?"),
                        MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes, this));
        // No and Cancel have the same effect: nothing is written and the typed name stays.
        if (MachineDialogAnswer != static_cast<int>(MessageAnswer::Yes))
            return;
    }
    try {
        // The folder may not exist before the first picture is saved; mkpath also succeeds when it
        // is already there.
        QDir().mkpath(imageFolder());
        // Writes the bytes kept from loading rather than encoding m_picture again, so saving costs
        // no JPEG quality.
        writeFileAtomically(target.toStdString(), pictureBytes(m_pictureBytes));
    } catch (const StratavueError& error) {
        showError(QString::fromStdString(error.what()), this);
        return;
    }
    // Looked up after writing, since the new file can change both the count and its own place
    // among the others.
    const std::optional<FolderPicture> saved = pickedPicture(imageFolder() + "/", target);
    if (!saved)
        return;
    showPictureCounter(*JvGHP1, *UpDown, ImageStepperQuiet, saved->position, saved->count);
    showInformation(QStringLiteral("The Image ' ") + name + QStringLiteral(" ' has been saved."), this);
}

void TFrmMAC::JvXPB5Click()
{
    const int before = static_cast<int>(imageFiles().size());
    const QString folder = imageFolder() + "/";
    const QString picked = choosePictureFile(
        this, QStringLiteral("Open ") + Panel9->text() + QStringLiteral(" Image Folder"), folder);
    // Nothing is found for a cancelled dialog or for a file outside the machine's folder; no
    // picture is loaded then, and only a changed file count leads back to the first one.
    const std::optional<FolderPicture> inFolder = pickedPicture(folder, picked);
    if (inFolder) {
        loadPicture(picked, [this, picture = *inFolder] {
            JvEdit6->setText(picture.name);
            showPictureCounter(*JvGHP1, *UpDown, ImageStepperQuiet, picture.position, picture.count);
        });
        return;
    }
    if (static_cast<int>(imageFiles().size()) != before)
        JvXPB4Click();
}

void TFrmMAC::JvXPB6Click()
{
    // Copies the picture in full size, not the scaled pixmap of the label.
    if (!m_picture.isNull() && !Image1->isHidden())
        QGuiApplication::clipboard()->setImage(m_picture);
}
