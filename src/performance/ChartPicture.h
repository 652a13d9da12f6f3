#pragma once

#include "ui/ChartPicture.h"

// The plot layout store's picture size of plot windows (540 x 330 unless changed).
QSize plotPictureSize();
// The store's picture size of a layout context (the index of LayoutContext), 540 x 330 unless changed.
QSize layoutPictureSize(int context);
