/*
 * Builds two kinds of centred bold label, a flat caption and a raised panel heading; both take the
 * keyboard focus on a click but are passed over by Tab.
 */
#include "ui/CaptionLabels.h"

#include <QLabel>

QLabel* boldCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setFocusPolicy(Qt::ClickFocus);
    return label;
}

QLabel* raisedHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setStyleSheet(QStringLiteral("font-weight: bold; padding: 4px;"));
    label->setFocusPolicy(Qt::ClickFocus);
    // Fixed height: spare vertical space in a layout goes to other widgets.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}
