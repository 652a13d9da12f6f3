#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QChart;
class QTextCursor;
class QTextEdit;

// The chart drawn into a picture of the given size (the chart is laid out at that size for the
// drawing and put back afterwards).
QImage renderChartPicture(QChart& chart, QSize size);

// Writes the picture as PRTEM/PlotIm.png of the template folder (atomically) and returns the path;
// empty when no template folder is known. Throws FileIoError when the file cannot be written.
QString writeChartPictureFile(const QImage& picture);

// Inserts the picture at the cursor as a picture item of its own (a name of its own in the
// document, so that later pictures never replace it).
void insertPictureItem(QTextEdit& editor, QTextCursor cursor, const QImage& picture);

// The plot layout store's picture size of plot windows (540 x 330 unless changed).
QSize plotPictureSize();
// The store's picture size of a layout context (the index of LayoutContext), 540 x 330 unless changed.
QSize layoutPictureSize(int context);

// Appends the picture after the document's last item, in a paragraph of its own (a new one unless
// the last paragraph is empty), and leaves the caret after it.
void appendPictureItem(QTextEdit& editor, const QImage& picture);

// A report's append: the picture after the document's last item (atEnd) or before its first, in a
// plain paragraph of its own (the edge paragraph itself only when it is empty and no list item).
void insertPictureAtReportEdge(QTextEdit& editor, const QImage& picture, bool atEnd);
