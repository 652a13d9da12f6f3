// runsheet build --design D --machine M --dump [--program FOLDER]: builds a new run sheet as the
// "New Run Sheet" command does (nothing is written) and prints every grid, or the message that
// refused it (exit status 1).

#include "common/DataFolders.h"
#include "plant/RunSheetBuilder.h"

#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: runsheet build --design DESIGN --machine MACHINE --dump [--program FOLDER]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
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
