// runsheet build --design D --machine M --dump [--program FOLDER]: builds a new run sheet as the
// "New Run Sheet" command does (nothing is written) and prints every grid, or the message that
// refused it (exit status 1).
// runsheet simulate FILE --csv [--program FOLDER]: opens the run sheet FILE as the run-sheet window
// does (with the scaling factors it stores), runs the optical-monitor Plot over every layer and
// prints, per layer, the samples, the turning points, the figures, TSV and TSC as CSV.

#include "common/DataFolders.h"
#include "plant/MonitorSimulationCsv.h"
#include "plant/model/RunSheetBuilder.h"

#include <exception>

#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: runsheet build --design DESIGN --machine MACHINE --dump [--program FOLDER]\n"
                 "       runsheet simulate FILE --csv [--program FOLDER]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "simulate") {
        std::string program = SV_PROGRAM_DIR;
        bool csv = false;
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--csv")
                csv = true;
            else if (arg == "--program" && i + 1 < argc)
                program = argv[++i];
            else
                return usage();
        }
        if (!csv)
            return usage();
        try {
            const DataFolders folders = deriveDataFolders(program);
            FolderMaterials materials(folders);
            const RunSheetSimulationCsv result = simulateRunSheetFile(argv[2], folders, materials);
            if (!result.refusal.empty()) {
                std::cerr << result.refusal;
                return 1;
            }
            std::cerr << result.messages;
            std::cout << result.csv;
            return 0;
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
    }
    if (argc < 2 || std::string(argv[1]) != "build")
        return usage();
    std::string design, machine, program = SV_PROGRAM_DIR;
    bool dump = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dump")
            dump = true;
        else if ((arg == "--design" || arg == "--machine" || arg == "--program") && i + 1 < argc)
            (arg == "--design" ? design : arg == "--machine" ? machine : program) = argv[++i];
        else
            return usage();
    }
    if (design.empty() || machine.empty() || !dump)
        return usage();

    const DataFolders folders = deriveDataFolders(program);
    FolderMaterials materials(folders);
    const NewRunSheetResult result = buildNewRunSheet(design, machine, folders, materials);
    if (result.outcome != NewRunSheetOutcome::Built) {
        std::cerr << result.message << "\n";
        return 1;
    }
    std::cout << dumpRunSheet(result.model);
    return 0;
}
