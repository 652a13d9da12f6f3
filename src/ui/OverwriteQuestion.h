#pragma once

#include "ui/MessageHelper.h"

#include <QString>

class QWidget;

// The question before a save replaces a file of the same name: "The WHAT ' NAME ' already exists.
// Do you want to overwrite it ?" with Yes (replace it), No (keep it: another name) and Cancel, the
// default.
MessageAnswer askOverwrite(const QString& what, const QString& name, QWidget* parent = nullptr);
