#pragma once

#include <QDialog>

class QListWidget;
class QTextEdit;
class QPlainTextEdit;
class QPushButton;
class QLabel;
class QTimer;
class StarField;

// A warning with a text, a sorted list of the files or materials concerned, a question and
// YES / NO. The answer is -1 while shown (and stays so when the window's close box closes it),
// 1 for YES, 0 for NO. Callers fill the texts and the list, show it and read the answer.
class WarningListDialog : public QDialog
{
    Q_OBJECT
public:
    WarningListDialog(int width, int height, const QStringList& text, const QStringList& question,
                      QWidget* parent);

    // Shows the dialog modally; returns the answer.
    int ask();
    int answer() const { return m_answer; }
    void setItems(const QStringList& items);

    QTextEdit* Memo1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QTextEdit* Memo2 = nullptr;
    QPushButton* JvXPButton1 = nullptr; // YES
    QPushButton* JvXPButton2 = nullptr; // NO

protected:
    void showEvent(QShowEvent* event) override;
    virtual QWidget* initialFocus();
    void finishWith(int answer);

private:
    int m_answer = 1;
};

// Saving a material that run sheets use.
class TFrmMsg3 : public WarningListDialog
{
    Q_OBJECT
public:
    explicit TFrmMsg3(QWidget* parent = nullptr);
    static TFrmMsg3& instance();
};

// Deleting a material that run sheets use.
class TFrmMsg6 : public WarningListDialog
{
    Q_OBJECT
public:
    explicit TFrmMsg6(QWidget* parent = nullptr);
    static TFrmMsg6& instance();
};

// The materials whose co-deposition uses a material. Question mode: YES and NO, the question,
// 380 high; notice mode: only Close (answer 1), 320 high.
class TFrmMsg5 : public WarningListDialog
{
    Q_OBJECT
public:
    explicit TFrmMsg5(QWidget* parent = nullptr);
    static TFrmMsg5& instance();

    void setQuestionMode(bool question);
    bool questionMode() const { return m_question; }

    QPushButton* JvXPButton3 = nullptr; // Close

protected:
    QWidget* initialFocus() override;

private:
    bool m_question = true;
};

// "Please wait" while a production data log is opened or saved: closes itself on the first
// tick of its 100 ms timer after the done flag is set, clearing the flag.
class TFrmSavePLF : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmSavePLF(QWidget* parent = nullptr);
    static TFrmSavePLF& instance();

    // The flag the log work sets when it is finished (the window's own unless another is given).
    void setDoneFlag(bool* flag) { m_done = flag ? flag : &m_ownDone; }
    bool& doneFlag() { return *m_done; }
    bool starsRunning() const;

    QLabel* JvGHP = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QTimer* Timer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    StarField* m_stars = nullptr;
    bool m_ownDone = false;
    bool* m_done = &m_ownDone;
};
