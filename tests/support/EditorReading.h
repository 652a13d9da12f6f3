#pragma once

#include "ui/RichTextActions.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>

// Turns the event loop until the files being read off the window's thread into the editor, or into
// any editor inside the window, are in (at most ten seconds); false when one is still being read.
inline bool waitUntilReadIn(const QWidget& window)
{
    return QTest::qWaitFor(
        [&] {
            QList<QTextEdit*> editors = window.findChildren<QTextEdit*>();
            if (auto* editor = qobject_cast<const QTextEdit*>(&window))
                editors.push_back(const_cast<QTextEdit*>(editor));
            for (const QTextEdit* editor : editors)
                if (RichTextActions::readingInto(*editor))
                    return false;
            return true;
        },
        10000);
}

// Runs `action`, which opens a modal dialog once a file is read in; when the dialog shows, `seen`
// looks at the program and the dialog is closed. False when no dialog showed within ten seconds.
inline bool closeTheDialogItOpens(const std::function<void()>& action, const std::function<void()>& seen)
{
    bool shown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            if (!shown)
                seen();
            shown = true;
            dialog->close();
        }
    });
    closer.start(10);
    action();
    return QTest::qWaitFor([&] { return shown; }, 10000);
}
