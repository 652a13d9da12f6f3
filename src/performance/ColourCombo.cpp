/*
 * Fills a combo box with named colours and keeps each colour's number as the item data, so
 * selecting and reading go through the number and not the text. Setting by name first turns the
 * name into a number and then takes the same path.
 */
#include "performance/ColourCombo.h"

#include "performance/PlotColours.h"
#include "ui/PlotChartLook.h"

#include <QPixmap>

namespace {

QIcon swatch(ColorRef colour)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(colourRefToQColor(colour));
    return QIcon(pixmap);
}

} // namespace

ColourCombo::ColourCombo(QWidget* parent) : QComboBox(parent)
{
    for (const std::string& name : standardColourNames()) {
        ColorRef value = 0;
        colourFromName(name, value);
        addItem(swatch(value), QString::fromStdString(name), static_cast<uint>(value));
    }
}

void ColourCombo::setColour(ColorRef colour)
{
    int index = findData(static_cast<uint>(colour));
    // A colour not yet listed is appended; the next findData finds that entry, so repeats add no
    // duplicate.
    if (index < 0) {
        addItem(swatch(colour), QString::fromStdString(::colourName(colour)), static_cast<uint>(colour));
        index = count() - 1;
    }
    setCurrentIndex(index);
}

ColorRef ColourCombo::colour() const
{
    return static_cast<ColorRef>(currentData().toUInt());
}

bool ColourCombo::setColourName(const std::string& name)
{
    ColorRef value = 0;
    if (!colourFromName(name, value))
        return false;
    setColour(value);
    return true;
}

std::string ColourCombo::colourName() const
{
    return ::colourName(colour());
}
