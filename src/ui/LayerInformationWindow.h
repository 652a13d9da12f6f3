#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

struct LayerPointInfo;

// The Layer Information window as other windows reach it: one layer's panel texts, its predicted
// curve (thickness [nm], signal [%]) in the layer's line colour, the caller's caption, shown
// modally and centred. While a process runs its save, print and summary commands are off.
class LayerInformationWindow
{
public:
    virtual ~LayerInformationWindow() = default;
    virtual void showLayerDetail(const LayerPointInfo& info, const QList<QPointF>& curve, const QColor& colour,
                                 const QString& sourceCaption, bool processRunning) = 0;
};
