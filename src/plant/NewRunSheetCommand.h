#pragma once

#include "plant/model/RunSheetBuilder.h"
#include "plant/model/RunSheetModel.h"

#include <functional>
#include <optional>
#include <string>

class ChildRegistry;
class MdiChild;
class QWidget;
class TFrmRS_Dlg;

// A run sheet window takes the model the builder made.
class RunSheetModelReceiver
{
public:
    virtual ~RunSheetModelReceiver() = default;
    virtual void showBuiltRunSheet(RunSheetModel model) = 0;
};

// File > New > "Run Sheet": shows the "New Run Sheet" dialog, refuses a second run sheet before
// any file is read, builds the run sheet and shows the builder's message (an empty design or a
// material the machine lacks lead back to the dialog). A built run sheet goes to a new run sheet
// window when the registry can create one; it is also returned. `showDialog` replaces the modal
// showing of the dialog (tests answer it); it must leave the dialog's result set.
std::optional<RunSheetModel> RunSheet_NewClick(ChildRegistry& registry, QWidget* parent = nullptr,
                                               const std::function<void(TFrmRS_Dlg&)>& showDialog = {});

// The child windows tiled once a run sheet window is filled. Beside a window that was shown
// maximized (the monitor, which fills the area), the run sheet is then brought wholly into the
// visible area, in front, instead of staying in a tile past it.
void tileWithRunSheetInView(ChildRegistry& registry, MdiChild& runSheet);

// Shows a builder's or reader's message in the box its kind names.
void showRunSheetMessage(RunSheetMessageKind kind, const std::string& message, QWidget* parent);
