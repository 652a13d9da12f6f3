#pragma once

#include "plant/LayerReport.h"

#include <QImage>

#include <functional>

class QTextEdit;
class QWidget;

// The layer report into an editor: the LyrInf table, the merge of RSTEM017 into RSRTF1.rtf, the
// merged document read into the editor and the layer's signal picture (400 x 250, written as
// PRTEM/PlotIm.png) appended after its last item, merge, read and picture off the window's thread;
// then `then` runs. A missing template gives "Err00001" and a table error its message at once, and
// false; a merge error gives its message when the merge ends. Either way the editor keeps what it
// held.
bool BuildLayerInfoReport(QTextEdit& editor, const LayerReportFields& fields, const QImage& picture,
                          QWidget* parent = nullptr, std::function<void()> then = {});
