#include "monitor/config/SourcesPage.h"

#include "monitor/config/ConfigPanels.h"

#include <QGridLayout>
#include <QLabel>

SourcesPage::SourcesPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SourcesPage"));
    auto* layout = new QGridLayout(this);
    const char* const panels[] = {"Panel6", "Panel9", "Panel12", "Panel15", "Panel18", "Panel23"};
    const char* const labels[] = {"JvgLabel12", "JvgLabel29", "JvgLabel46",
                                  "JvgLabel63", "JvgLabel80", "JvgLabel112"};
    for (int i = 0; i < 6; ++i) {
        const int column = i % 3;
        const int row = (i / 3) * 2;
        layout->addWidget(
            addHeaderLabel(this, labels[i], QStringLiteral("VCX-20 Source %1 Configuration").arg(i + 1)), row,
            column);
        layout->addWidget(addEditorPanel(this, panels[i]), row + 1, column);
        layout->setRowStretch(row + 1, 1);
    }
}
