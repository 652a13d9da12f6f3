#include "monitor/process/WaysOnDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

WaysOnDialog::WaysOnDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(kTitle));
    setModal(false);
    // Only a way on ends the question: no close box.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    m_finding = new QLabel(this);
    m_finding->setWordWrap(true);
    m_finding->setMinimumWidth(460);
    layout->addWidget(m_finding);
    auto* question = new QLabel(QStringLiteral("How does the run go on?"), this);
    layout->addWidget(question);
    m_buttonRows = new QVBoxLayout;
    layout->addLayout(m_buttonRows);
}

void WaysOnDialog::offerWaysOn(const std::string& finding, const std::vector<WayOn>& ways,
                               const std::vector<std::string>& captions)
{
    for (QPushButton* b : m_buttons)
        delete b;
    m_buttons.clear();
    m_finding->setText(QString::fromStdString(finding));
    for (std::size_t k = 0; k < ways.size() && k < captions.size(); ++k) {
        auto* button = new QPushButton(QString::fromStdString(captions[k]), this);
        const WayOn way = ways[k];
        connect(button, &QPushButton::clicked, this, [this, way] {
            if (onChoice)
                onChoice(way);
        });
        m_buttonRows->addWidget(button);
        // Shown now, not later by the layout, so that the size below counts it.
        button->show();
        m_buttons.push_back(button);
    }
    // The finding wraps: the height follows the width, also when the dialog is already up with a
    // shorter finding.
    layout()->invalidate();
    layout()->activate();
    const int w = std::max(width(), sizeHint().width());
    const int h = heightForWidth(w);
    resize(w, std::max(h > 0 ? h : 0, sizeHint().height()));
    show();
    raise();
}

void WaysOnDialog::updateWaysOn(const std::string& finding, const std::vector<std::string>& captions)
{
    // In place: a button the operator is about to click stays where it is.
    m_finding->setText(QString::fromStdString(finding));
    for (std::size_t k = 0; k < m_buttons.size() && k < captions.size(); ++k)
        m_buttons[k]->setText(QString::fromStdString(captions[k]));
}

void WaysOnDialog::withdrawWaysOn()
{
    hide();
}
