// Writes the quarter-wave stack of the turning-point rate runs into a program folder, through the
// tests' own writers: the test library, the materials LO and HI, machine M1 (optical monitoring,
// chip W1 on BK7 in reflection) with its source/sensor file, the monitor materials at RATE A/s,
// the design and the run sheet "QWS" of LAYERS layers at 520 nm, L on the substrate.
//
//   plant-folder PROGRAM_FOLDER RATE [LAYERS]
#include "support/MonitorRunSheets.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

class PlantFolder : public MonitorRunSheets
{
public:
    void write(const std::filesystem::path& program, float rate, int layers)
    {
        moveInto(deriveDataFolders(program));
        writeQuarterWaveStack(false, "W1", 520.0, rate, layers);
    }

private:
    void TestBody() override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: plant-folder PROGRAM_FOLDER RATE [LAYERS]\n");
        return 2;
    }
    try {
        PlantFolder folder;
        folder.write(argv[1], std::stof(argv[2]), argc == 4 ? std::stoi(argv[3]) : 8);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plant-folder: %s\n", e.what());
        return 2;
    }
}
