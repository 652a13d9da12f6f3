/*
 * Listens to one run: a report leads to show(), which updates the widgets and then handles pending
 * events, where a Cancel click becomes requestCancel().
 */
#include "ui/ProgressAdapter.h"

#include "common/Progress.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

ProgressAdapter::ProgressAdapter(Progress& progress) : m_progress(progress)
{
    m_progress.setListener([this](const Progress::Value&) { show(); });
}

ProgressAdapter::~ProgressAdapter()
{
    m_progress.setListener({});
    for (const QMetaObject::Connection& c : m_connections)
        QObject::disconnect(c);
}

void ProgressAdapter::showTextIn(QLabel* label)
{
    m_label = label;
}

void ProgressAdapter::showStepsIn(QProgressBar* bar)
{
    m_bar = bar;
}

void ProgressAdapter::cancelWith(QAbstractButton* button)
{
    // The handler holds the run itself, not the adapter; with the button as context, the
    // connection also ends if the button goes first.
    Progress* progress = &m_progress;
    m_connections.push_back(
        QObject::connect(button, &QAbstractButton::clicked, button, [progress] { progress->requestCancel(); }));
}

void ProgressAdapter::cancelWith(QAction* action)
{
    Progress* progress = &m_progress;
    m_connections.push_back(
        QObject::connect(action, &QAction::triggered, action, [progress] { progress->requestCancel(); }));
}

void ProgressAdapter::show()
{
    const Progress::Value& v = m_progress.value();
    if (m_label != nullptr && !v.text.empty())
        m_label->setText(QString::fromStdString(v.text));
    if (m_bar != nullptr) {
        // Without a total the old range stays. The step is clamped because the bar ignores values
        // outside its range: step 12 in 0 .. 10 shows as 10.
        if (v.total > 0 && m_bar->maximum() != v.total)
            m_bar->setRange(0, v.total);
        m_bar->setValue(std::clamp(v.step, m_bar->minimum(), m_bar->maximum()));
    }
    // The one place long work on the user-interface thread lets the window repaint and take Cancel.
    QCoreApplication::processEvents();
}
