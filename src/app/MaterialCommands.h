#pragma once

#include <functional>

class ChildRegistry;

class OpenDispatch;
class QAction;
class TFrmMASU;

// Registers the material manager's factory with the values it needs of the main window: default
// size, title font, the materials chart's plot layout values and the CSV hand-over; installs the
// fitting copy's progress hook that the window's progress bar shows. "Save Data" of the
// measured-curve page triggers `save`, the main window's File > Save, whether the curve came from
// a file or a CSV import.
void registerMaterialManagerWindow(ChildRegistry& registry, QAction* save = nullptr);

// Registers the measured-curve (.msd) reader: reads and checks the file, then opens or brings up
// the manager (openManager) and fills its measured-curve pages. "Save Data" of the page triggers
// `save`, the main window's File > Save.
void registerMeasuredCurveReader(OpenDispatch& dispatch, std::function<TFrmMASU*()> openManager,
                                 QAction* save);
