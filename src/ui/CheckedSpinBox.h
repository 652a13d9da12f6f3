#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>

// "Please enter a value from <minimum> to <maximum>."
QString defaultRangeMessage(double minimum, double maximum);
// The message for an entry a numeric field does not take ("Invalid numeric entry. Try again." for
// a text that is no number, or no whole number where `whole`; the range message, by default the
// one above, for a number outside the range), or an empty text when the field takes it.
QString numericEntryRefusal(const QString& text, double minimum, double maximum, bool whole,
                            const QString& rangeMessage = {});

// Numeric fields that never turn what was typed into another number. Every key of a number is
// kept, even one that takes the value out of the range; "." is the decimal point whatever the
// user's locale. When the entry ends (Enter, Return or leaving the field) a value outside the range
// gets the field's range message and a text that is not a number (a comma for a decimal point
// included) "Invalid numeric entry. Try again."; the field then goes back to the value it had when
// the entry began (values passed on the way while typing, which the field shows at once, included).
class CheckedDoubleSpinBox : public QDoubleSpinBox
{
public:
    explicit CheckedDoubleSpinBox(QWidget* parent = nullptr);
    // The message for a value outside the range; by default it names the range.
    void setRangeMessage(const QString& message) { m_rangeMessage = message; }
    QString rangeMessage() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString&) const override {}
    double valueFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool refuseTypedText();
    QString m_rangeMessage;
    double m_entryValue = 0; // the value when the entry began, given back on a refusal
};

class CheckedSpinBox : public QSpinBox
{
public:
    explicit CheckedSpinBox(QWidget* parent = nullptr);
    void setRangeMessage(const QString& message) { m_rangeMessage = message; }
    QString rangeMessage() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString&) const override {}
    int valueFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool refuseTypedText();
    QString m_rangeMessage;
    double m_entryValue = 0; // the value when the entry began, given back on a refusal
};
