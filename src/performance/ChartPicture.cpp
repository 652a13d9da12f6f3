/*
 * Reads the stored picture size of a layout context, with 540 x 330 standing in where the store
 * gives no usable value.
 */
#include "performance/ChartPicture.h"

#include "performance/PlotLayoutSettings.h"

QSize plotPictureSize()
{
    return layoutPictureSize(static_cast<int>(LayoutContext::Plot));
}

QSize layoutPictureSize(int context)
{
    if (context < 0 || context >= static_cast<int>(plotLayoutSettings().pictureSize.size()))
        return {540, 330};
    const LayoutSizeItem& item = plotLayoutSettings().pictureSize[static_cast<std::size_t>(context)];
    // Each side falls back by itself: a stored 0 x 400 gives 540 x 400.
    const int w = item.width.editValue > 0 ? item.width.editValue : 540;
    const int h = item.height.editValue > 0 ? item.height.editValue : 330;
    return {w, h};
}
