#pragma once

#include <QLineEdit>

// Numeric edit of the design window's parameter fields. It keeps its value within its limits
// (a value beyond a limit becomes the limit), shows it with a fixed number of decimals, and
// reports a changed value when it is left or when the program sets it, never per keystroke.
// Escape puts back the value the edit had when it was entered.
class ValidatedEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ValidatedEdit(QWidget* parent = nullptr);

    double value() const { return m_value; }
    // The number the text stands for while it is typed: the value itself while the text shows it
    // (full precision), else the typed number; false when the text is no number.
    bool shownNumber(double& number) const;
    // Sets the value (clamped to the limits when they are on) and reports it when it changed.
    void setValue(double value);
    // Sets the value without any report (creation of the window).
    void setValueQuietly(double value);

    void setLimits(double minimum, double maximum);
    bool hasLimits() const { return m_hasLimits; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }

    // Takes the typed text as the value, as leaving the edit does; reports it when it changed.
    void finishEditing();
    // What leaving the edit does: finishEditing, then the left() report.
    void leave();

    // Background colour used as the "active unit" mark of the parameter edits.
    void setBackground(const QColor& colour);
    QColor background() const { return m_background; }

signals:
    // The value differs from the last reported one (left after typing, or set by the program).
    void valueChanged();
    void keyReleased(int key);
    void entered();
    void left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The value as the edit shows it, with its decimals.
    QString shownText() const;
    double clamp(double value) const;
    void showValue();

    double m_value = 0.0;
    double m_valueOnEntry = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    bool m_hasLimits = false;
    int m_decimals = 2;
    QColor m_background = Qt::white;
};
