/*
 * Two number fields, one for decimals and one for whole numbers, that let the user type freely and
 * judge the entry only on Enter or when focus leaves. While typing, validate holds back only
 * characters that cannot belong to a number. At the end of an entry refuseTypedText runs before
 * the base class handles the event, and a refused entry is replaced by m_entryValue, the value
 * from before the typing began, followed by one message.
 */
#include "ui/CheckedSpinBox.h"

#include "common/NumberFormat.h"
#include "common/TypedNumberCheck.h"
#include "ui/MessageHelper.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>

namespace {

// The typed text without the field's prefix and suffix.
QString bareText(const QString& input, const QString& prefix, const QString& suffix)
{
    // Trimmed last, so that spaces between the number and its prefix or suffix go too and the
    // result can be compared with textFromValue.
    QString text = input;
    if (!prefix.isEmpty() && text.startsWith(prefix))
        text.remove(0, prefix.size());
    if (!suffix.isEmpty() && text.endsWith(suffix))
        text.chop(suffix.size());
    return text.trimmed();
}

// Acceptable for a whole number within the range, Intermediate for anything that may still grow
// into a number (so that no typed key is dropped), Invalid for other characters.
QValidator::State typedState(const QString& text, double minimum, double maximum, bool whole)
{
    const std::string typed = text.toStdString();
    if (!typedNumberInProgress(typed))
        return QValidator::Invalid;
    // A number outside the range stays Intermediate, as does 2.5 in a whole-number field. The keys
    // are kept, and the message waits until the entry ends.
    const TypedNumber n = checkTypedNumber(typed, minimum, maximum);
    if (n.verdict != TypedNumberVerdict::Number || (whole && n.value != std::floor(n.value)))
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

QString defaultRangeMessage(double minimum, double maximum)
{
    return QStringLiteral("Please enter a value from %1 to %2.")
        .arg(QString::fromStdString(formatNumber(minimum, "General")),
             QString::fromStdString(formatNumber(maximum, "General")));
}

QString numericEntryRefusal(const QString& text, double minimum, double maximum, bool whole,
                            const QString& rangeMessage)
{
    // An empty result means the entry is taken. The range verdict comes before the test for a
    // whole number, so a fraction outside the range gets the range message.
    if (text.isEmpty())
        return kInvalidNumericEntry;
    const TypedNumber n = checkTypedNumber(text.toStdString(), minimum, maximum);
    switch (n.verdict) {
    case TypedNumberVerdict::Number:
        return whole && n.value != std::floor(n.value) ? kInvalidNumericEntry : QString();
    case TypedNumberVerdict::OutOfRange:
        return rangeMessage.isEmpty() ? defaultRangeMessage(minimum, maximum) : rangeMessage;
    default:
        return kInvalidNumericEntry;
    }
}

CheckedDoubleSpinBox::CheckedDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    // The C locale without group separators makes the field write plain digits with a decimal
    // point, the form its text is compared with and parsed from.
    setLocale(QLocale::c());
    setGroupSeparatorShown(false);
    // The value as the entry begins: every value not passed on the way while typing.
    connect(this, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        // Typing marks the line edit as modified, while a value set by code or by the arrows
        // rewrites the text and clears the mark. Typing 12 over 5 may pass through 1, yet
        // m_entryValue stays 5.
        if (!lineEdit()->isModified())
            m_entryValue = v;
    });
}

QString CheckedDoubleSpinBox::rangeMessage() const
{
    return m_rangeMessage.isEmpty() ? defaultRangeMessage(minimum(), maximum()) : m_rangeMessage;
}

QValidator::State CheckedDoubleSpinBox::validate(QString& input, int&) const
{
    return typedState(bareText(input, prefix(), suffix()), minimum(), maximum(), false);
}

double CheckedDoubleSpinBox::valueFromText(const QString& text) const
{
    // Starts from the current value, which stands if the parser leaves it untouched.
    double v = value();
    parseNumber(bareText(text, prefix(), suffix()).toStdString(), v);
    return v;
}

bool CheckedDoubleSpinBox::refuseTypedText()
{
    const QString text = bareText(lineEdit()->text(), prefix(), suffix());
    // Text that already shows the current value is not an entry to judge. This also ends the
    // nested call when the message box below takes the focus.
    if (text == textFromValue(value()))
        return false;
    const QString message = numericEntryRefusal(text, minimum(), maximum(), false, rangeMessage());
    if (message.isEmpty())
        return false;
    // The old value and its text are put back before the box opens. The other way round, the focus
    // loss it causes would find the refused text still there and warn again.
    setValue(m_entryValue);
    lineEdit()->setText(prefix() + textFromValue(value()) + suffix());
    showWarning(message, this);
    return true;
}

void CheckedDoubleSpinBox::focusInEvent(QFocusEvent* event)
{
    // The fallback for whatever is typed during this stay in the field.
    m_entryValue = value();
    QDoubleSpinBox::focusInEvent(event);
}

void CheckedDoubleSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (isEnter(event) && refuseTypedText()) {
        // The refused Enter stops here, so it does not travel on to a parent, such as a dialog
        // with a default button.
        event->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
    // An accepted Enter commits the entry, so a later refusal falls back to this value and not to
    // the one from focus-in.
    if (isEnter(event))
        m_entryValue = value();
}

void CheckedDoubleSpinBox::focusOutEvent(QFocusEvent* event)
{
    // Must precede the base handler, which settles unfinished text itself and would leave nothing
    // to refuse. The result is not needed, since the focus is lost either way.
    refuseTypedText();
    QDoubleSpinBox::focusOutEvent(event);
    m_entryValue = value();
}

CheckedSpinBox::CheckedSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setLocale(QLocale::c());
    setGroupSeparatorShown(false);
    connect(this, &QSpinBox::valueChanged, this, [this](int v) {
        if (!lineEdit()->isModified())
            m_entryValue = v;
    });
}

QString CheckedSpinBox::rangeMessage() const
{
    return m_rangeMessage.isEmpty() ? defaultRangeMessage(minimum(), maximum()) : m_rangeMessage;
}

QValidator::State CheckedSpinBox::validate(QString& input, int&) const
{
    return typedState(bareText(input, prefix(), suffix()), minimum(), maximum(), true);
}

int CheckedSpinBox::valueFromText(const QString& text) const
{
    double v = value();
    parseNumber(bareText(text, prefix(), suffix()).toStdString(), v);
    // Rounds to the nearest whole number, halves away from zero, where a plain cast would cut 2.9
    // down to 2.
    return int(std::lround(v));
}

bool CheckedSpinBox::refuseTypedText()
{
    const QString text = bareText(lineEdit()->text(), prefix(), suffix());
    if (text == textFromValue(value()))
        return false;
    // The same sequence as in the decimal field, except that a fraction within the range is
    // refused as an invalid entry.
    const QString message = numericEntryRefusal(text, minimum(), maximum(), true, rangeMessage());
    if (message.isEmpty())
        return false;
    setValue(int(m_entryValue));
    lineEdit()->setText(prefix() + textFromValue(value()) + suffix());
    showWarning(message, this);
    return true;
}

void CheckedSpinBox::focusInEvent(QFocusEvent* event)
{
    m_entryValue = value();
    QSpinBox::focusInEvent(event);
}

void CheckedSpinBox::keyPressEvent(QKeyEvent* event)
{
    if (isEnter(event) && refuseTypedText()) {
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
    if (isEnter(event))
        m_entryValue = value();
}

void CheckedSpinBox::focusOutEvent(QFocusEvent* event)
{
    // Checked before the base class settles the text, as in the decimal field; the value that
    // results is the next fallback.
    refuseTypedText();
    QSpinBox::focusOutEvent(event);
    m_entryValue = value();
}
