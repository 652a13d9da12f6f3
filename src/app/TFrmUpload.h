#pragma once

#include "plant/PackageTransfer.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// "Upload Data to Network": packs a run sheet with what it needs into <location>/<run sheet>.ZIP.
// Machines and their run sheets come from the file manager's listings. Kept for the whole run;
// every showing resets it and empties the scratch folder.
class TFrmUpload : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmUpload(QWidget* parent = nullptr);

    // Picks the package's folder (a folder dialog unless a test answers in its place); empty when
    // cancelled.
    static inline std::function<QString(QWidget*, const QString& start)> chooseFolder;

    // Resets the dialog and shows it modally, centred on the desktop.
    void showFromMenu();

    void FormActivate();
    void JvXPB1Click(); // Browse the Network
    void CB1Click();    // machine chosen
    void CBox1Click();  // Run Sheet or Design clicked: a ticked run sheet needs its design
    void updateUploadButton();
    void JvXPB2Click(); // Upload Files

    QLabel* Panel1 = nullptr; // main panel
    QComboBox* CB1 = nullptr; // machine configurations
    QComboBox* CB2 = nullptr; // run sheets of the machine
    QLineEdit* JvEdit1 = nullptr;
    std::array<QCheckBox*, kPackageContentCount> CBox{}; // CBox1 .. CBox7
    QWidget* CheckPanel = nullptr;
    QPushButton* JvXPB1 = nullptr;
    QPushButton* JvXPB2 = nullptr;
    QPushButton* JvXPB3 = nullptr;
    QProgressBar* ProgressBar = nullptr;

private:
    UploadRequest request() const;
};
