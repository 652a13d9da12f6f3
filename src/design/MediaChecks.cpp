/*
 * Checks that the media and layer materials of a design have optical data over its wavelengths,
 * and fetches the media's constants at the design wavelength. lookupMedium deals with one newly
 * chosen medium and records it in the state and the design sheet. CheckDesignMaterialsInRange
 * tests the whole design against proposed wavelengths: first the media, then the layers of both
 * sides, and at last it reads the constants. Both work through one shared MaterialModel that holds
 * the entry loaded last, so its range and constants must be read before the next load. Refusals
 * are thrown as DesignRangeRefused.
 */
#include "design/MediaChecks.h"

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "design/DesignDataSheet.h"
#include "design/DesignErrors.h"
#include "design/DesignHandover.h"

#include <algorithm>
#include <filesystem>

namespace {

// The pieces of a message that differ between the media; the medium's name is put in directly
// after `begin`.
struct MediumTexts
{
    const char* begin; // begins every message about the medium
    const char* end;   // ends the lookup's refusal
};

MediumTexts mediumTexts(DesignMedium medium)
{
    switch (medium) {
    case DesignMedium::Input:
        return {"INPUT MEDIUM  ' ", " '  Input Medium. Operation Canceled."};
    case DesignMedium::Substrate:
        return {"SUBSTRATE  ' ", " '  Substrate. Operation Canceled."};
    case DesignMedium::Output:
        // Output shares the final return, which also gives the function a value on every path.
        break;
    }
    return {"OUTPUT MEDIUM  ' ", " '  Output Medium. Operation Canceled."};
}

// Starts with the quote that closes a name and ends with a blank, so it must stand between a name
// and a further sentence.
const char* const kNotDefined =
    " '  is not defined within the wavelength or frequency range specified in the Design Data. ";

std::string sideMaterialMessage(int side, const std::string& name)
{
    return std::string(side == 1 ? "FIRST SIDE" : "SECOND SIDE") + " Material  ' " + name + kNotDefined +
           "Try a different material or change the design parameters. Operation Canceled.";
}

} // namespace

int mediumRow(DesignMedium medium)
{
    // Needs the sheet rows of the three media to follow one another from RIIMS in the order of the
    // enumerators' values.
    return DesignRows::RIIMS + static_cast<int>(medium);
}

OpticalConstants lookupMedium(DesignMedium medium, const std::string& chosenName, DesignDataSheet& data,
                              DesignState& state, MaterialModel& model, const DataFolders& folders)
{
    // The wavelengths come from the sheet, not from what the state held before, and stay in the
    // state even if the medium is refused below.
    state.DesignWavelengthEdit = data.value(DesignRows::DWL);
    state.LambdaMax = data.value(DesignRows::LambMax);
    state.LambdaMin = data.value(DesignRows::LambMin);
    const DesignWavelengths design{state.DesignWavelengthEdit, state.LambdaMin, state.LambdaMax};
    const MediumTexts texts = mediumTexts(medium);
    const std::string name = materialEntryName(chosenName);

    // Tested before loading, so that a name without an entry gets a message of its own.
    if (!libraryEntryExists(folders.SubstrateFilesFolder, name))
        throw DesignRangeRefused(std::string(texts.begin) + name +
                                 " '  does not exist in the substrate database. Operation Canceled.");
    loadLibraryEntry(model, folders.SubstrateFilesFolder, name, LibraryKind::Substrate);
    // The sheet is not yet changed at this point, so its text still names the previous medium that
    // the message quotes.
    if (!rangeCoversDesign(model.MaterialLambdaMin, model.MaterialLambdaMax, design))
        throw DesignRangeRefused(std::string(texts.begin) + name + kNotDefined +
                                 "It will be set to the original  ' " + data.textValue(mediumRow(medium)) +
                                 texts.end);

    switch (medium) {
    case DesignMedium::Input:
        state.IncidentMediumName = name;
        break;
    case DesignMedium::Substrate:
        state.SubstrateName = name;
        break;
    case DesignMedium::Output:
        state.ExitMediumName = name;
        break;
    }
    // The sheet keeps the name as it was chosen, whereas the state above took the entry name
    // derived from it.
    data.setTextValue(mediumRow(medium), chosenName);
    // The design wavelength is in nm and the model takes a thousandth of it: 550 nm is passed as
    // 0.55.
    model.evaluate(state.DesignWavelengthEdit / 1000.0);
    const OpticalConstants nk{model.MaterialN, model.MaterialK};
    // For the output medium the constants are just returned; no index is stored for it.
    if (medium == DesignMedium::Input) {
        state.IncidentIndexAtDWL = nk.n;
        data.setValue(DesignRows::RIIDWLS1, nk.n);
    } else if (medium == DesignMedium::Substrate) {
        state.SubstrateIndexAtDWL = nk.n;
        data.setValue(DesignRows::RISDWL, nk.n);
    }
    return nk;
}

MediaConstants CheckDesignMaterialsInRange(const DesignWavelengths& proposed, DesignDataSheet& data,
                                           DesignState& state, MaterialModel& model,
                                           const DataFolders& folders)
{
    // The state takes the proposed wavelengths before the tests, so after a refusal it holds them
    // and not the earlier ones.
    state.DesignWavelengthEdit = proposed.designNm;
    state.LambdaMax = proposed.maxNm;
    state.LambdaMin = proposed.minNm;

    for (int m = 0; m < 3; ++m) {
        const auto medium = static_cast<DesignMedium>(m);
        const std::string name = materialEntryName(data.textValue(mediumRow(medium)));
        loadLibraryEntry(model, folders.SubstrateFilesFolder, name, LibraryKind::Substrate);
        if (!rangeCoversDesign(model.MaterialLambdaMin, model.MaterialLambdaMax, proposed))
            throw DesignRangeRefused(
                std::string(mediumTexts(medium).begin) + name + kNotDefined +
                "Try a different medium or change the design parameters. Operation Canceled.");
    }

    for (int side = 1; side <= 2; ++side) {
        const int count = std::min(state.LayerCount[side], kLayerRows);
        for (int i = 1; i <= count; ++i) {
            const std::string& material = state.LayerMaterial[side][i];
            // Looks for the first layer of this side with the same material, so that a repeated
            // one is loaded and tested once per side. The search ends at i at the latest, because
            // layer i matches itself. With materials A, B, A, layer 3 finds first = 1 and is
            // skipped.
            int first = 1;
            while (state.LayerMaterial[side][first] != material)
                ++first;
            if (first != i)
                continue;
            const std::string name = materialEntryName(material);
            loadLibraryEntry(model, folders.MaterialFilesFolder, name, LibraryKind::Material);
            if (!rangeCoversDesign(model.MaterialLambdaMin, model.MaterialLambdaMax, proposed))
                throw DesignRangeRefused(sideMaterialMessage(side, name));
        }
    }

    // Reached only when nothing was refused. The media are loaded a second time because the model
    // has since been given other entries.
    MediaConstants result;
    for (int m = 0; m < 3; ++m) {
        const auto medium = static_cast<DesignMedium>(m);
        loadLibraryEntry(model, folders.SubstrateFilesFolder,
                         materialEntryName(data.textValue(mediumRow(medium))), LibraryKind::Substrate);
        model.evaluate(proposed.designNm / 1000.0);
        // Index 0 is the input medium, 1 the substrate and 2 the output medium, as the lines after
        // the loop rely on.
        result.media[m] = {model.MaterialN, model.MaterialK};
    }
    state.IncidentIndexAtDWL = result.media[0].n;
    data.setValue(DesignRows::RIIDWLS1, result.media[0].n);
    state.SubstrateIndexAtDWL = result.media[1].n;
    return result;
}

int findMediumItem(const std::vector<std::string>& items, const std::string& name)
{
    // The comparison is exact, including case; of equal items the first one wins, and -1 means
    // that the name is not in the list.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == name)
            return static_cast<int>(i);
    return -1;
}
