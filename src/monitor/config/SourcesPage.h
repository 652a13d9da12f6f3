#pragma once

#include <QWidget>

// The "Sources" page: one editor panel per source (1 to 6) under its header label. The source
// set-up fills the panels; the lock commands enable them.
class SourcesPage : public QWidget
{
    Q_OBJECT
public:
    explicit SourcesPage(QWidget* parent = nullptr);
};
