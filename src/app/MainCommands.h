#pragma once

#include <QString>

class QChart;

// Copies a chart to the clipboard as a picture on a white background (the Edit menu's Copy Design
// Plot, Copy Optimization Plot and Copy Run Sheet Plot). A chart that is not shown in a scene
// copies nothing.
void copyChartToClipboard(QChart* chart);

// The caption a report window takes after Save Report As: the saved file's name without its
// folder and, when the extension is exactly ".rtf" or ".txt" (lower case), without it.
QString savedReportCaption(const QString& savedPath);
