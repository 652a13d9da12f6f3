#pragma once

class ChildRegistry;
class OpenDispatch;
class QWidget;

// Makes the main window create design windows: File > New > Design through the registry's design
// factory, and design files (.svu) opened by name through the design reader.
void registerDesignWindows(ChildRegistry& registry, OpenDispatch& dispatch);

// File > "Open Design -- Machine: ..." (OpenDESClick): the design picker lists the designs of the
// default design machine; the chosen one is opened like a design chosen in the Open dialog.
void OpenDESClick(OpenDispatch& dispatch, QWidget* parent);
