#pragma once

#include "performance/PlotState.h"

#include <QComboBox>

#include <string>

// A colour box on the plot layout's colour names: the standard names with a swatch each, plus
// the "$00BBGGRR" name of any other colour it is given.
class ColourCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit ColourCombo(QWidget* parent = nullptr);

    void setColour(ColorRef colour);
    ColorRef colour() const;
    // Selects the colour of a name; false (and the box unchanged) for a text that is no colour.
    bool setColourName(const std::string& name);
    std::string colourName() const;
};
