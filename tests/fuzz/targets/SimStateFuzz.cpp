#include "FuzzTarget.h"

#include "ControllerModel.h"
#include "DepositionProcess.h"

#include <fstream>

namespace fs = std::filesystem;

// The simulator's state file as a restart reads it: the items and the process state, then a
// moment of the restored process.
SV_FUZZ_TARGET(SimState)
{
    const fs::path folder = fuzzFolder("SimState");
    const fs::path file = folder / "controller-state.json";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        fs::remove(entry.path(), ec); // the damaged copies of earlier inputs
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ControllerModel model(file);
    (void)model.load();
    (void)model.status();
    DepositionProcess process(model, DepositionProcess::Options{});
    process.restore(model.processState);
    process.advance(250.0);
    (void)process.stateText();
    (void)process.state();
    return 0;
}
