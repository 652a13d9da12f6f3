#pragma once

#include "monitor/model/charts/MonitorPlotLayout.h"
#include "ui/PictureLoader.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

// The monitor's "Images" page: the JPEG pictures of a machine's image folder, one at a time, with a
// counter, a picture opened from anywhere, saved into the folder under a typed name (as JPEG, the
// file's own bytes) and copied to the clipboard.
class MachineImagesPage : public QWidget
{
    Q_OBJECT
public:
    // `browsedMachine` names the machine selected in the machine list (browsing and "Image Folder"),
    // `processMachine` the machine of the toolbar or the process page (new and saved pictures).
    MachineImagesPage(std::function<QString()> browsedMachine, std::function<QString()> processMachine,
                      QWidget* parent = nullptr);

    // The file dialog: (title, start folder, filter) -> the chosen file or empty; a file dialog
    // unless set.
    std::function<QString(const QString&, const QString&, const QString&)> choosePicture;

    void ShowMachineImages(int index);
    void JvXPB24Click(); // Images
    void UpDownClick();
    void JvXPB20Click(); // New Image
    void JvXPB23Click(); // Image Folder
    void JvXPB21Click(); // Save Image
    void JvXPB22Click(); // Copy Image
    // Empties the page (a machine was selected).
    void reset();

    const ImageFrame& frame() const { return m_frame; }
    // Whether a picture is still being read and decoded.
    bool pictureLoading() const { return m_pictureLoader->loading(); }
    // The picture shown, as the page keeps it: reduced towards the frame's size (see loadPicture).
    const QImage& picture() const { return m_picture; }

    QFrame* Panel238 = nullptr;
    QLabel* Image1 = nullptr;
    QProgressBar* pictureProgress = nullptr; // shown while a picture is read
    QLineEdit* JvEdit30 = nullptr;
    QSpinBox* UpDown = nullptr;
    QLabel* JvGHP80 = nullptr;
    QPushButton *JvXPB20 = nullptr, *JvXPB21 = nullptr, *JvXPB22 = nullptr, *JvXPB23 = nullptr,
                *JvXPB24 = nullptr;
    bool ImageUpDownLock = false;
    // The "New Image" dialog's start folder; set by the window, then the last opened picture's.
    QString DesktopFolder;
    int SaveConfirmAnswer = 0;

private:
    QString folderOf(const QString& machine) const;
    QStringList imageFiles(const QString& folder) const;
    QString pick(const QString& title, const QString& folder);
    void hidePicture();
    // Reads and decodes the picture off the window's thread and shows it, then runs `whenShown`;
    // a picture that cannot be read gets its message and the page keeps its previous picture.
    void loadPicture(const QString& path, std::function<void()> whenShown);
    void showCounter(int position, int count);

    std::function<QString()> m_browsedMachine, m_processMachine;
    ImageFrame m_frame;
    QImage m_picture;
    QByteArray m_pictureBytes;
    PictureLoader* m_pictureLoader = nullptr;
};
