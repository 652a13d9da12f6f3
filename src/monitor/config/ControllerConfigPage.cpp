#include "monitor/config/ControllerConfigPage.h"

#include <QLabel>
#include <QVBoxLayout>

ControllerConfigPage::ControllerConfigPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ControllerConfigPage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("VCX-20 Controller Configuration"), this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addStretch(1);
}
