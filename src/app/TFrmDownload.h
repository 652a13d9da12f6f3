#pragma once

#include "plant/PackageTransfer.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// "Download File from Network": opens a transfer package, unpacks it into the scratch folder,
// shows what it holds and copies the kinds left ticked into the data folders. Kept for the whole
// run; every showing resets it.
class TFrmDownload : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDownload(QWidget* parent = nullptr);

    // Picks the package (an open dialog unless a test answers in its place); empty when cancelled.
    static inline std::function<QString(QWidget*, const QString& start)> choosePackage;
    // Whether the window on top of the main window is the deposition monitor (Copy then asks for
    // a user name and password).
    std::function<bool()> monitorOnTop;

    // Resets the dialog and shows it modally, centred on the desktop.
    void showFromMenu();

    void FormActivate(); // also Cancel
    void JvXPB1Click();  // Browse the Network
    void CBox11Click();  // run sheet or design copy box: no run sheet without its design
    void updateCopyButton();
    void JvXPB2Click(); // Copy

    QLabel* Panel1 = nullptr;     // main panel
    QLineEdit* JvEdit1 = nullptr; // package file name
    QLineEdit* JvEdit2 = nullptr; // machine configuration
    QLineEdit* JvEdit3 = nullptr; // run sheet
    QLineEdit* JvEdit4 = nullptr; // design
    QWidget* Panel2 = nullptr;
    std::array<QCheckBox*, kPackageContentCount> CBox{};  // CBox1 .. CBox7: what the package holds
    std::array<QCheckBox*, kPackageContentCount> CBoxC{}; // CBox11 .. CBox17: what to copy
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* JvXPB1 = nullptr;
    QPushButton* JvXPB2 = nullptr;
    QPushButton* JvXPB3 = nullptr;
    QPushButton* JvXPB4 = nullptr;
    QProgressBar* ProgressBar = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Empties the scratch folder and shows the refusal with its cause.
    void refuse(const QString& cause);
    // False when the copy would replace the run sheet open in its window and the user says No.
    bool confirmOpenRunSheetReplaced(const PackageCopyPlan& plan, const std::string& runSheet);
    void recognize(const QString& packageName);
};
