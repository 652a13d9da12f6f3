/*
 * Builds styled labels and panels for dialogs. Each function returns a new widget that its parent
 * owns; with a null parent the caller must see to its deletion.
 */
#include "ui/DialogPanels.h"

#include <QLabel>

QLabel* boldCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    // font() gives a copy, so the bold font has to be set back on the label.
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
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

QFrame* greyPanel(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    // Without this a plain frame would not paint the Window colour set below.
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    // Only the Disabled group changes, so disabled text stays dark (72) against the grey (192).
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(72, 72, 72));
    frame->setPalette(palette);
    return frame;
}
