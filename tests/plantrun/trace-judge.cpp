// Prints, for the turning-point layers FIRST to LAST of a run the controller simulator traced, where
// each ended on the chip and the extremum of its signal on the chip as deposited (the layers below
// at the trace's true thicknesses, through the scenario's chip optics), with the error in percent.
//
//   trace-judge SCENARIO TRACE FIRST LAST
//
// The extremum taken is the first past a third of the layer's quarter wave at the scenario's
// wavelength and n of its material.
#include "support/ExactStop.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: trace-judge SCENARIO TRACE FIRST LAST\n");
        return 2;
    }
    try {
        const OpticalScenario scenario = readOpticalScenario(argv[1]);
        const Trace trace = readTrace(argv[2], false);
        const int first = std::stoi(argv[3]), last = std::stoi(argv[4]);
        std::printf("layer material end_nm extremum_nm error_pct\n");
        int missing = 0;
        for (int r = first; r <= last; ++r) {
            const ScenarioLayer* scene = scenario.layer(r);
            const std::string material = trace.layers.contains(r) ? trace.layers.at(r).material : "";
            if (scene == nullptr || material.empty() || !scene->nk.contains(material)) {
                std::printf("%d - no end in the trace or no scenario line\n", r);
                ++missing;
                continue;
            }
            const double quarterWaveNm = scene->wavelengthNm / 4.0 / scene->nk.at(material).first;
            const ExtremumEnd e = endAgainstExtremumAsDeposited(scenario, trace, r, quarterWaveNm);
            if (!e.found) {
                std::printf("%d %s %.2f - no extremum\n", r, e.material.c_str(), e.endNm);
                ++missing;
                continue;
            }
            std::printf("%d %s %.2f %.2f %+.2f\n", r, e.material.c_str(), e.endNm, e.extremumNm, e.errorPct);
        }
        return missing == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trace-judge: %s\n", e.what());
        return 2;
    }
}
