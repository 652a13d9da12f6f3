#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

// The save warning: lists the run sheets built from the design about to be saved and asks whether
// to save it anyway. Msg1Result: -1 while shown, 1 YES, 0 NO (closing otherwise leaves -1).
class TFrmMsg1 : public QDialog
{
    Q_OBJECT
public:
    TFrmMsg1(const QString& designName, const QStringList& runSheets, QWidget* parent = nullptr);

    // Shows the warning modally; 1 when the user chose YES, 0 otherwise.
    static int ask(const QString& designName, const QStringList& runSheets, QWidget* parent = nullptr);

    void JvXPButton1Click(); // YES
    void JvXPButton2Click(); // NO

    int Msg1Result = -1;
    QListWidget* ListBox1 = nullptr;
    QPushButton* JvXPButton1 = nullptr;
    QPushButton* JvXPButton2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
