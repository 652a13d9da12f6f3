#pragma once

#include <QWidget>

class QTextBrowser;

// The help window: the program's HTML help pages (zavi/help/) in a text browser. Pages are
// "index.html" (contents) and "<context id>.html" for each window's topic.
class HelpViewer : public QWidget
{
    Q_OBJECT
public:
    // The one help window of the program (created on first use).
    static HelpViewer& instance();

    // Shows the contents page.
    void showContents();
    // Shows the topic of a context id (200 material manager, 400 design, ...); the contents page
    // when the topic has no page of its own.
    void showTopic(int contextId);

    QString currentPage() const;

private:
    explicit HelpViewer(QWidget* parent = nullptr);
    void showPage(const QString& path);

    QTextBrowser* m_browser;
};

// Shortcuts for windows' help commands.
void showHelpContents();
void showHelpTopic(int contextId);
