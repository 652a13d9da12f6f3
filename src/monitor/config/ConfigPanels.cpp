/*
 * Builds the framed panels and bold headers of the configuration pages, named so they can be found
 * by object name.
 */
#include "monitor/config/ConfigPanels.h"

#include <QFrame>
#include <QLabel>

QFrame* addEditorPanel(QWidget* parent, const QString& objectName)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(objectName);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setMinimumHeight(60);
    panel->setEnabled(false);
    return panel;
}

QLabel* addHeaderLabel(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    // The palette is copied, changed and set back, so its other colour roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}
