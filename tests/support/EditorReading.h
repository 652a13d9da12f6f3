#pragma once

#include "ui/RichTextActions.h"

#include <QTest>
#include <QTextEdit>

// Turns the event loop until the file being read into the editor off the window's thread is in
// (at most ten seconds); false when it is still being read.
inline bool waitUntilReadIn(const QTextEdit& editor)
{
    return QTest::qWaitFor([&] { return !RichTextActions::readingInto(editor); }, 10000);
}
