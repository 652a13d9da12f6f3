#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class RecentFiles;

// The recent-files editor ("Most Recently Opend Files"): the user ticks the files to remove from
// the Reopen list and may save a new maximum length (settings slot 80). Cancel clears the ticks,
// so that it removes nothing.
class TFrmMRO : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmMRO(QWidget* parent = nullptr);

    void FormActivate();
    void CheckBox1Click();
    void JvXPButton2Click(); // Save of the maximum
    void FormDeactivate(int result);

    // Indices of the ticked lines, in list order.
    QList<int> tickedRows() const;

    QListWidget* JvCheckLB;
    QCheckBox* CheckBox1;
    QLabel* Panel2;
    QSpinBox* JvSE1;
    QPushButton* JvXPButton2;
    QPushButton* OkButton;
    QPushButton* CancelButton;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
};

// Tools > Most Recently Opened Files: shows the editor with the list's file names, removes every
// ticked entry by its index and applies the maximum of RecentFilesMaxItems afterwards.
void MRO_FilesClick(RecentFiles& recentFiles, QWidget* parent);
