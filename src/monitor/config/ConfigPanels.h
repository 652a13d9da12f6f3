#pragma once

#include <QString>

class QFrame;
class QLabel;
class QWidget;

// A framed editor panel of a configuration page, disabled until its lock command unlocks it.
QFrame* addEditorPanel(QWidget* parent, const QString& objectName);
// The bold header label above an editor group; its text turns red while the group is unlocked.
QLabel* addHeaderLabel(QWidget* parent, const QString& objectName, const QString& text);
