#pragma once

#include <string>

class MaterialModel;

// The library entries a design draws from, as the design and plant checks test them.

// The two libraries a design draws from.
enum class LibraryKind
{
    Material,  // layer materials, the material folder
    Substrate, // substrates and media, the substrate folder
};

// Loads a library entry into the model. Throws FileIoError when the file is missing or
// unreadable, MaterialFileRejected (with the model's message, marked as already shown when the
// model's refusal reporter showed it) when it fails its record check.
void loadLibraryEntry(MaterialModel& model, const std::string& folder, const std::string& name,
                      LibraryKind kind);

// True when a regular file of that bare name exists in the folder (a name with a folder part
// never does).
bool libraryEntryExists(const std::string& folder, const std::string& name);

// The design's wavelengths a medium or material must cover [nm].
struct DesignWavelengths
{
    double designNm = 0.0;
    double minNm = 0.0;
    double maxNm = 0.0;
};

// The range test: the material range [materialMinNm, materialMaxNm] holds the design wavelength
// and the design's range, bounds included.
bool rangeCoversDesign(double materialMinNm, double materialMaxNm, const DesignWavelengths& design);
