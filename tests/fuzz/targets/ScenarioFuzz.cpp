/*
 * Reads a scenario, looks up each layer by its own number and computes reading counts at
 * percentages below, inside and far above 0 to 100.
 */
#include "FuzzTarget.h"

#include "OpticalScenario.h"

#include <stdexcept>

SV_FUZZ_TARGET(Scenario)
{
    try {
        const OpticalScenario scenario = readOpticalScenario(fuzzFile("Scenario", data, size));
        for (const ScenarioLayer& layer : scenario.layers) {
            (void)scenario.layer(layer.layer);
            for (const double percent : {-10.0, 0.0, 50.0, 100.0, 1e9})
                (void)readingCounts(percent, layer);
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
