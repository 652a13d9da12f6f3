#include "monitor/process/MachineImagesPage.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "plant/model/JpegDecoder.h"
#include "ui/MessageHelper.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPictureFilter =
    QStringLiteral("All(*.jpg *.jpeg) (*.jpg *.jpeg);;JPG Image File (*.jpg);;JPEG Image File (*.jpeg)");
const QString kNoDesktop = QStringLiteral("No Desktop Folder found.");

} // namespace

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

QString MachineImagesPage::folderOf(const QString& machine) const
{
    return QString::fromStdString(dataFolders().MachineImagesFolder) + machine;
}

QStringList MachineImagesPage::imageFiles(const QString& folder) const
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeIf([](const QString& name) { return isSaveTemporaryName(name.toStdString()); });
    return names;
}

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

void MachineImagesPage::hidePicture()
{
    m_frame = kEmptyImageFrame;
    Panel238->setGeometry(m_frame.left, m_frame.top, m_frame.width, m_frame.height);
    Image1->setGeometry(0, 0, m_frame.width, m_frame.height);
    Image1->hide();
    Image1->clear();
    m_picture = QImage();
    m_pictureBytes.clear();
}

bool MachineImagesPage::loadPicture(const QString& path)
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFileBytes(path.toStdString());
    } catch (const StratavueError& error) {
        showError(QString::fromStdString(error.what()), this);
        return false;
    }
    const JpegDecodeResult decoded = decodeJpeg(bytes);
    if (!decoded.ok) {
        // The page keeps its previous picture.
        showError(QStringLiteral("The picture ' ") + QFileInfo(path).fileName() +
                      QStringLiteral(" ' cannot be read: ") + QString::fromStdString(decoded.error) +
                      QStringLiteral(". Operation canceled."),
                  this);
        return false;
    }
    QImage image(decoded.image.width, decoded.image.height, QImage::Format_RGB888);
    const std::size_t rowBytes = static_cast<std::size_t>(decoded.image.width) * 3;
    for (int y = 0; y < decoded.image.height; ++y)
        std::copy_n(decoded.image.rgb.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes,
                    image.scanLine(y));
    m_frame = fitImageFrame(image.width(), image.height());
    Panel238->setGeometry(m_frame.left, m_frame.top, m_frame.width, m_frame.height);
    Image1->setGeometry(0, 0, m_frame.width, m_frame.height);
    Image1->setPixmap(QPixmap::fromImage(image));
    Image1->show();
    m_picture = image;
    m_pictureBytes =
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return true;
}

void MachineImagesPage::showCounter(int position, int count)
{
    JvGHP80->setText(QStringLiteral("%1 of %2").arg(position).arg(count));
    ImageUpDownLock = true;
    UpDown->setRange(1, std::max(count, 1));
    UpDown->setValue(position);
    ImageUpDownLock = false;
}

void MachineImagesPage::reset()
{
    hidePicture();
    JvEdit30->clear();
    JvGHP80->setText(QStringLiteral(" "));
}

void MachineImagesPage::ShowMachineImages(int index)
{
    const QString folder = folderOf(m_browsedMachine ? m_browsedMachine() : QString());
    if (!QDir(folder).exists())
        return;
    const QStringList files = imageFiles(folder);
    if (files.isEmpty()) {
        hidePicture();
        JvEdit30->clear();
        JvGHP80->setText(QStringLiteral("0 of 0"));
        return;
    }
    index = std::clamp(index, 0, static_cast<int>(files.size()) - 1);
    const QString file = files.at(index);
    if (!loadPicture(folder + "/" + file))
        return;
    JvEdit30->setText(QFileInfo(file).completeBaseName());
    showCounter(index + 1, static_cast<int>(files.size()));
}

void MachineImagesPage::JvXPB24Click()
{
    ShowMachineImages(0);
    ImageUpDownLock = false;
}

void MachineImagesPage::UpDownClick()
{
    if (!ImageUpDownLock)
        ShowMachineImages(UpDown->value() - 1);
    ImageUpDownLock = false;
}

void MachineImagesPage::JvXPB20Click()
{
    const QString processMachine = m_processMachine ? m_processMachine() : QString();
    const int before = static_cast<int>(imageFiles(folderOf(processMachine)).size());
    const QString picked =
        pick(QStringLiteral("Open New Image"), DesktopFolder == kNoDesktop ? QString() : DesktopFolder);
    if (picked.isEmpty()) {
        if (static_cast<int>(imageFiles(folderOf(processMachine)).size()) != before)
            JvXPB24Click();
        return;
    }
    if (!QFileInfo::exists(picked) || !loadPicture(picked))
        return;
    JvEdit30->setText(QFileInfo(picked).completeBaseName());
    JvGHP80->setText(QStringLiteral(" "));
    DesktopFolder = QFileInfo(picked).absolutePath() + "/";
}

void MachineImagesPage::JvXPB23Click()
{
    const QString machine = m_browsedMachine ? m_browsedMachine() : QString();
    const QString folder = folderOf(machine) + "/";
    const int before = static_cast<int>(imageFiles(folder).size());
    const QString picked = pick(QStringLiteral("Open ") + machine + QStringLiteral(" Image Folder"), folder);
    const QFileInfo info(picked);
    if (!picked.isEmpty() && info.exists() &&
        info.absoluteFilePath() == QFileInfo(folder + info.fileName()).absoluteFilePath()) {
        const QStringList files = imageFiles(folder);
        const int k = static_cast<int>(files.indexOf(info.fileName()));
        if (k >= 0 && loadPicture(picked)) {
            JvEdit30->setText(info.completeBaseName());
            showCounter(k + 1, static_cast<int>(files.size()));
            return;
        }
    }
    if (static_cast<int>(imageFiles(folder).size()) != before)
        JvXPB24Click();
}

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
    const QString name = fileName.chopped(5);
    const QString folder = folderOf(m_processMachine ? m_processMachine() : QString());
    const QString target = folder + "/" + fileName;
    if (QFileInfo::exists(target)) {
        SaveConfirmAnswer = static_cast<int>(
            showMessage(QStringLiteral("The Image ' ") + name +
                            QStringLiteral(" ' already exists. Do you want to overwrite it ?"),
                        MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Yes, this));
        if (SaveConfirmAnswer != static_cast<int>(MessageAnswer::Yes))
            return;
    }
    try {
        if (!QDir(folder).exists())
            throw FileIoError("The folder ' " + folder.toStdString() + " ' does not exist.", folder.toStdString());
        writeFileAtomically(target.toStdString(),
                            std::span(reinterpret_cast<const std::uint8_t*>(m_pictureBytes.constData()),
                                      static_cast<std::size_t>(m_pictureBytes.size())));
    } catch (const StratavueError& error) {
        showError(QString::fromStdString(error.what()), this);
        return;
    }
    JvEdit30->setText(name);
    const QStringList files = imageFiles(folder);
    const int k = static_cast<int>(files.indexOf(fileName));
    if (k < 0)
        return;
    showCounter(k + 1, static_cast<int>(files.size()));
    showInformation(QStringLiteral("The Image ' ") + name + QStringLiteral(" ' has been saved."), this);
}

void MachineImagesPage::JvXPB22Click()
{
    if (!m_picture.isNull() && !Image1->isHidden())
        QGuiApplication::clipboard()->setImage(m_picture);
}
