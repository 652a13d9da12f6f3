#include "monitor/config/IOAssignmentPage.h"

#include "monitor/config/ConfigPanels.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

IOAssignmentPage::IOAssignmentPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IOAssignmentPage"));
    auto* layout = new QGridLayout(this);
    const char* const titles[] = {"Outputs (1 - 32)", "Inputs (1 - 16)", "Relays (1 - 15)"};
    const char* const panels[] = {"Panel217", "Panel221", "Panel222"};
    QWidget** panelMembers[] = {&Panel217, &Panel221, &Panel222};
    QPushButton** buttons[] = {&JvXPButton7, &JvXPButton8, &JvXPButton9};
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(
            addHeaderLabel(this, QStringLiteral("IOTitle%1").arg(i + 1), QString::fromLatin1(titles[i])), 0,
            i);
        QFrame* panel = addEditorPanel(this, panels[i]);
        panel->setAutoFillBackground(true);
        *panelMembers[i] = panel;
        layout->addWidget(panel, 1, i);
        *buttons[i] = new QPushButton(this);
        (*buttons[i])->setEnabled(false); // enabled by the menu timer while the controller is configured
        layout->addWidget(*buttons[i], 2, i);
    }
    layout->setRowStretch(1, 1);
    lockTables();
}

void IOAssignmentPage::lockTables()
{
    for (QWidget* panel : {Panel217, Panel221, Panel222}) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
        panel->setPalette(palette);
        panel->setEnabled(false);
    }
    JvXPButton7->setText(QStringLiteral("Unlock Output Table"));
    JvXPButton8->setText(QStringLiteral("Unlock Input Table"));
    JvXPButton9->setText(QStringLiteral("Unlock Relay Table"));
}
