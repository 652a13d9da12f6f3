#pragma once

// The optical-monitor evaluation of a depositing, optically terminated layer: the monitoring loop
// calls it once per tick of its deposition branch, after copying the signal into TermSignal. It
// extrapolates the fit, counts turning points and ends the layer.
class OpticalLayerEvaluation
{
public:
    virtual ~OpticalLayerEvaluation() = default;
    // `omTest`: the optical-monitor test deposits the layer (the rules need no controller group and
    // the plotted signal is left alone).
    virtual void evaluate(bool omTest) = 0;
};
