#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The insert-rows dialog: asks how many empty layer rows to insert. Created on first use and kept.
class TFrmInsert : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmInsert(QWidget* parent = nullptr);

    // The dialog, created on first use.
    static TFrmInsert& instance();
    // The dialog while it exists (tests answer it), else nullptr.
    static TFrmInsert* existing();

    // Shows the dialog modally for up to maximum rows; the number entered, 0 after Cancel.
    int ask(int maximum);
    // The limits of the edit: a typed value below minimum becomes 0, above maximum the maximum.
    void setLimits(int minimum, int maximum);
    int value() const;

    void BitBtn1Click(); // OK
    void BitBtn2Click(); // Cancel

    QLabel* Panel1 = nullptr;
    QLineEdit* JvEdit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void clampTyped(const QString& text);
    int m_minimum = 0;
    int m_maximum = 0;
};
