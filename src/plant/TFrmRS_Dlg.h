#pragma once

#include <QDialog>
#include <QString>

struct DataFolders;
class QLineEdit;
class QListWidget;
class QPushButton;

// The "New Run Sheet" dialog: a design and a machine configuration to build a run sheet from.
// With a design default machine in the settings the machine is fixed to it and only the designs
// that machine can coat are listed. Created on first use and kept.
class TFrmRS_Dlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmRS_Dlg(QWidget* parent = nullptr);

    // The dialog, created on first use.
    static TFrmRS_Dlg& instance();
    // The dialog while it exists, else nullptr.
    static TFrmRS_Dlg* existing();

    // Fills both lists for a showing from the data folders and the settings' design default
    // machine (empty: none); clears the choice.
    void FormActivate();
    void FormActivate(const DataFolders& folders, const QString& defaultMachine);
    void LB1Click();
    void FLB2Change();
    void BitBtn1Click(); // OK
    void BitBtn2Click(); // Cancel

    // The dialog's result.
    bool NewRunSheetCancelled = true;
    QString NewRunSheetDesign;
    QString NewRunSheetMachine;

    QListWidget* LB1 = nullptr;  // designs
    QListWidget* FLB2 = nullptr; // machine configurations
    QLineEdit* JvEdit1 = nullptr;
    QLineEdit* JvEdit2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void updateOk();
};

// What follows the name of a design whose file cannot give a run sheet in the design list.
inline const QString kDamagedDesignMark = QStringLiteral("  (damaged)");

// The settings' design default machine, empty when none is named or the settings cannot be read.
QString designDefaultMachine(const DataFolders& folders);
