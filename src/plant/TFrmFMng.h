#pragma once

#include "plant/FileManagerFiles.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

// "File Manager - Delete/Rename File": deletes or renames a design or a machine configuration with
// the run sheets, monitor files and default-machine settings that name it. Created on first use
// and kept between showings.
class TFrmFMng : public QDialog
{
    Q_OBJECT
public:
    static TFrmFMng& instance();

    // Runs in place of the modal loop when set (tests press buttons).
    static inline std::function<void(TFrmFMng&)> modalHook;
    // Moves a deleted machine's image folder to the trash (QFile::moveToTrash unless replaced).
    static inline MoveToTrash moveToTrash;

    // The menu command: design page, its list state, shown modally in the desktop's centre.
    void showFromMenu();

    void FormActivate();
    void PageControl1Change();
    void ListBox1Click();
    void ListBox1mClick();
    void JvXPB1Click(); // Delete
    void JvXPB2Click(); // Rename
    void JvXPB3Click(); // Yes
    void JvXPB4Click(); // No
    void JvXPB1mClick();
    void JvXPB2mClick();
    void JvXPB3mClick();
    void JvXPB4mClick();
    void JvXPB5Click(); // Exit

    QTabWidget* PageControl1 = nullptr;
    // Design page.
    QLabel* Panel2 = nullptr; // head panel
    QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr;
    QLabel *LB1F = nullptr, *LB2F = nullptr;
    QLabel *Panel4 = nullptr, *Panel5 = nullptr, *Panel6 = nullptr;
    QLineEdit *JvEdit1 = nullptr, *JvEdit2 = nullptr;
    QPushButton *JvXPB1 = nullptr, *JvXPB2 = nullptr, *JvXPB3 = nullptr, *JvXPB4 = nullptr, *JvXPB5 = nullptr;
    // Machine configuration page.
    QLabel* Panel2m = nullptr;
    QListWidget *ListBox1m = nullptr, *ListBox2m = nullptr, *LB3 = nullptr, *LB4 = nullptr;
    QLabel *LB1mF = nullptr, *LB2mF = nullptr, *LB3F = nullptr, *LB4F = nullptr;
    QLabel *Panel4m = nullptr, *Panel5m = nullptr, *Panel6m = nullptr;
    QLineEdit *JvEdit1m = nullptr, *JvEdit2m = nullptr;
    QPushButton *JvXPB1m = nullptr, *JvXPB2m = nullptr, *JvXPB3m = nullptr, *JvXPB4m = nullptr,
                *JvXPB5m = nullptr;

private:
    struct Page;
    explicit TFrmFMng(QWidget* parent = nullptr);
    QWidget* buildPage(bool machine);
    Page page(bool machine);
    FileManagerFiles files() const;
    void listState(bool machine);
    void selectedState(bool machine);
    void askDelete(bool machine);
    void askRename(bool machine);
    void yes(bool machine);
    void updateCounts();

    QString m_pending[2]; // "Delete" or "Rename" per page
    MachineDeleteListing m_machineListing;
};
