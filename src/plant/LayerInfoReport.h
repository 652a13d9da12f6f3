#pragma once

#include "plant/LayerReport.h"

#include <QImage>

#include <functional>

class QTextEdit;
class QWidget;

// The layer report into an editor: the LyrInf table, the merge of RSTEM017 into RSRTF1.rtf, the
// merged document read into the editor off the window's thread and the layer's signal picture
// (400 x 250, written as PRTEM/PlotIm.png) appended after its last item; then `then` runs. A
// missing template gives "Err00001", a table or merge error its message; either way the editor
// keeps what it held. False on such a failure.
bool BuildLayerInfoReport(QTextEdit& editor, const LayerReportFields& fields, const QImage& picture,
                          QWidget* parent = nullptr, std::function<void()> then = {});
