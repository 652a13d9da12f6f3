#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

// The warning that a library entry cannot be deleted: the design files and machine configurations
// that still use it. Shown modally on top of everything; its lists only display.
class TFrmDelMS : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDelMS(QWidget* parent = nullptr);

    // Fills the window for an entry of the library (1 material, 2 substrate): caption, label, name
    // and both lists.
    void fill(int library, const QString& name, const std::vector<std::string>& designs,
              const std::vector<std::string>& machines);

    QListWidget* ListBox1 = nullptr; // design files
    QListWidget* ListBox2 = nullptr; // machine configuration files
    QLabel* Panel4 = nullptr;        // "Material  " or "Substrate"
    QLabel* Panel7 = nullptr;        // the entry name
    QPushButton* JvXPB1 = nullptr;   // Close

protected:
    void showEvent(QShowEvent* event) override;
};
