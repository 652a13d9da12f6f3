/*
 * Shows help pages in one shared window. Requests from the free functions and the Contents button
 * reach showContents() or showTopic(), which turn them into a file path. showPage() then loads
 * that path and brings the window to the front.
 */
#include "ui/HelpViewer.h"

#include "common/DataFolders.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window), m_browser(new QTextBrowser(this))
{
    setWindowTitle(QStringLiteral("Stratavue Help"));
    resize(720, 560);
    auto* bar = new QToolBar(this);
    QAction* back = bar->addAction(QStringLiteral("Back"), m_browser, &QTextBrowser::backward);
    QAction* forward = bar->addAction(QStringLiteral("Forward"), m_browser, &QTextBrowser::forward);
    bar->addAction(QStringLiteral("Contents"), this, &HelpViewer::showContents);
    // A new browser has no history and its signals report only later changes, so both buttons
    // start disabled.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    m_browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_browser);
}

HelpViewer& HelpViewer::instance()
{
    // Never deleted, so no widget destructor runs after the application object is gone; closing
    // the window only hides it.
    static HelpViewer* viewer = new HelpViewer;
    return *viewer;
}

void HelpViewer::showContents()
{
    showPage(QString::fromStdString(dataFolders().HelpFilePath));
}

void HelpViewer::showTopic(int contextId)
{
    // The folder is joined without a separator, so it must end in one: with zavi/help/, id 400
    // gives zavi/help/400.html.
    const QString topic =
        QString::fromStdString(dataFolders().HelpFolder) + QString::number(contextId) + ".html";
    if (QFileInfo::exists(topic))
        showPage(topic);
    else
        showContents();
}

QString HelpViewer::currentPage() const
{
    return m_browser->source().toLocalFile();
}

void HelpViewer::showPage(const QString& path)
{
    m_browser->setSource(QUrl::fromLocalFile(path));
    show();
    raise();
    activateWindow();
}

void showHelpContents()
{
    HelpViewer::instance().showContents();
}

void showHelpTopic(int contextId)
{
    HelpViewer::instance().showTopic(contextId);
}
