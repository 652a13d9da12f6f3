#pragma once

#include <QString>

class ChildRegistry;
class MaterialLookup;
class QWidget;

// Opens a saved run sheet (DATA/Stratavue/<name>.rst or another folder) in a new run sheet window:
// refuses a second run sheet before the file is read, checks the file, its design and machine
// configuration before any window exists, asks for the scaling factors (Cancel opens nothing),
// rebuilds the run sheet with the stored choices and tiles the child windows. Every refusal is
// shown here. True when a window was opened. Materials are looked up in the program's data folders
// unless a lookup is given.
bool Open_Stratavue_RunSheet(ChildRegistry& registry, const QString& path, QWidget* parent = nullptr,
                             MaterialLookup* materials = nullptr);
