#include "design/ValidatedEdit.h"

#include "common/NumberFormat.h"
#include "ui/MessageHelper.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>

#include <algorithm>
#include <string>

ValidatedEdit::ValidatedEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignCenter);
    showValue();
}

double ValidatedEdit::clamp(double value) const
{
    if (!m_hasLimits)
        return value;
    return std::clamp(value, m_minimum, m_maximum);
}

QString ValidatedEdit::shownText() const
{
    // Through a pattern, so that a value that shows as zero has no sign ("0.00000", never "-0.00000").
    const std::string pattern = m_decimals > 0 ? "0." + std::string(m_decimals, '0') : "0";
    return QString::fromStdString(formatNumber(m_value, pattern));
}

void ValidatedEdit::showValue()
{
    setText(shownText());
}

bool ValidatedEdit::shownNumber(double& number) const
{
    if (text() == shownText()) {
        number = m_value;
        return true;
    }
    return parseNumber(text().toStdString(), number);
}

void ValidatedEdit::setValue(double value)
{
    const double clamped = clamp(value);
    const bool changed = clamped != m_value;
    m_value = clamped;
    showValue();
    if (changed)
        emit valueChanged();
}

void ValidatedEdit::setValueQuietly(double value)
{
    m_value = clamp(value);
    showValue();
}

void ValidatedEdit::setLimits(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_hasLimits = true;
}

void ValidatedEdit::setDecimals(int decimals)
{
    m_decimals = decimals;
    showValue();
}

void ValidatedEdit::finishEditing()
{
    if (text() == shownText())
        return; // untouched: the value keeps its full precision
    double typed = 0.0;
    if (!parseNumber(text().toStdString(), typed)) {
        // A text that is no number leaves the value as it was; the text is put back before the
        // message so that leaving the edit again for the message box finds nothing to refuse.
        showValue();
        showWarning(kInvalidNumericEntry, this);
        return;
    }
    setValue(typed);
    showValue();
}

void ValidatedEdit::setBackground(const QColor& colour)
{
    m_background = colour;
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

void ValidatedEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_value = m_valueOnEntry;
        showValue();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ValidatedEdit::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        emit keyReleased(event->key());
}

void ValidatedEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    m_valueOnEntry = m_value;
    emit entered();
}

void ValidatedEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    leave();
}

void ValidatedEdit::leave()
{
    finishEditing();
    emit left();
}
