#include "monitor/config/SensorsTimersPage.h"

#include "monitor/config/ConfigPanels.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

SensorsTimersPage::SensorsTimersPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel70"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QGridLayout(this);
    const char* const panels[] = {"Panel24", "Panel26", "Panel28", "Panel30"};
    const char* const labels[] = {"JvgLabel116", "JvgLabel121", "JvgLabel142", "JvgLabel155"};
    for (int i = 0; i < 4; ++i) {
        layout->addWidget(
            addHeaderLabel(this, labels[i], QStringLiteral("VCX-20 Sensor %1 Configuration").arg(i + 1)), 0,
            i);
        layout->addWidget(addEditorPanel(this, panels[i]), 1, i);
    }
    layout->setRowStretch(1, 2);

    struct Group
    {
        const char* label;
        const char* text;
        std::vector<const char*> panels;
    };
    const Group groups[] = {
        {"JvgLabel5", "Position Feedback Timeout", {"Panel71", "Panel72"}},
        {"JvgLabel6", "Switch Over Idle Time", {"Panel74", "Panel75"}},
        {"JvgLabel245", "Optical Monitor Relay", {"Panel228"}},
    };
    int column = 0;
    for (const Group& group : groups) {
        layout->addWidget(addHeaderLabel(this, group.label, QString::fromLatin1(group.text)), 2, column);
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        for (const char* name : group.panels)
            rowLayout->addWidget(addEditorPanel(row, name));
        layout->addWidget(row, 3, column);
        ++column;
    }
    layout->setRowStretch(3, 1);
}
