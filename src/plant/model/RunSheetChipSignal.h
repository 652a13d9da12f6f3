#pragma once

#include "core/vurazo/DesignState.h"
#include "core/vurazo/MonitorChipSignal.h"
#include "plant/model/RunSheetModel.h"

#include <functional>
#include <memory>
#include <string>

class MaterialLookup;

// The optical-monitor signal of a run sheet's monitor chips. A chip starts at a row whose chip-table
// substrate is set and holds the next "Layers on Chip" layers; its layers go into an engine state
// of this object's own (the program-wide design state is never touched), and the chip's
// reflectance or transmittance [%] is evaluated with its top layer at any thickness. The run-sheet
// window's simulation and the deposition monitor's prediction sample their layers through it.
//
// Names go into the engine cut to 12 characters, as the material model takes them.
class RunSheetChipSignal
{
public:
    struct Chip
    {
        int start = 0, count = 0;
        std::string substrate;
        int sides = 1, quantity = 0; // quantity 0 reflectance, 1 transmittance
        bool mixed = false;          // the chip's layers do not share one wavelength
    };

    RunSheetChipSignal(const RunSheetModel& model, MaterialLookup& materials);
    ~RunSheetChipSignal();
    RunSheetChipSignal(const RunSheetChipSignal&) = delete;
    RunSheetChipSignal& operator=(const RunSheetChipSignal&) = delete;

    // A layer's monitor wavelength [nm] (0 when the cell holds no number) and whether it is above 0.
    double wavelength(int row) const;
    bool hasWavelength(int row) const;
    // A layer's scaled optical-monitor thickness [nm], 0 when the cell holds no number; the sum over
    // rows from..to.
    double thickness(int row) const;
    double sumThickness(int from, int to) const;

    // The chip that starts at a row, and the nearest chip start at or above a row (0 when none).
    Chip chipAt(int start) const;
    int chipStartAbove(int row) const;

    // Medium, substrate, angle, polarization and sides of the chip into the engine, its n,k tables
    // sized for the chip's layers.
    void setEngineInputs(const Chip& chip);
    // The chip's layers 1..count, each at its scaled thickness or, with thicknessOf, at what that
    // gives for its row [nm]; the wavelength is the top layer's.
    void setChipLayers(const Chip& chip, int count, const std::function<double(int row)>& thicknessOf = {});
    // The signal [%] with the top layer at topThickness [nm]; firstPoint forms the chip's product
    // anew.
    double evaluate(double topThickness, bool firstPoint, int fullReload, int prepareOnly);
    // Puts a finished layer back at its thickness [nm] (1-based on the chip).
    void setLayerThickness(int layer, double thicknessNm);

    MonitorChipSignal& signal() { return m_signal; }
    const EngineState& engine() const { return *m_engine; }

private:
    const RunSheetModel& m_model;
    std::unique_ptr<EngineState> m_engine;
    MonitorChipSignal m_signal;
};
