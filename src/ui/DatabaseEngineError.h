#pragma once

#include <string>

class QWidget;

// The warning shown when the table database cannot be opened (Err0001): the windows that need it
// (material manager, optimization, deposition monitor) stay unavailable.
std::string databaseEngineErrorMessage();
void showDatabaseEngineError(QWidget* parent = nullptr);
