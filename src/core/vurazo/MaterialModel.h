#pragma once

#include "core/vurazo/MaterialFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The material model: one loaded library entry whose n and k are evaluated at any wavelength.
//
// Calling protocol (the program's instance, materialModel() in src/ui, or one of the caller's own):
//   1. MaterialFolder := dataFolders().MaterialFilesFolder or .SubstrateFilesFolder;
//   2. MaterialFileName := the entry name (cut to 12 characters on load), MaterialLoadMode := 1,
//      LoadOrEvaluateMaterial();
//   3. optionally read MaterialLambdaMin / MaterialLambdaMax [nm] and MaterialFileBad;
//   4. per wavelength: MaterialWavelength := wavelength [um], MaterialLoadMode := 0,
//      LoadOrEvaluateMaterial(); read MaterialN, MaterialK.
// load() and evaluate() do steps 2 and 4 in one call each; nkAt() evaluates without touching the
// outputs. The loaded model stays until the next successful load.
//
// A file that fails its check sets MaterialFileBad := 1, keeps the previous model and outputs, and
// reports the "not compatible" message through the refusal reporter when MaterialFolder is one of
// the two library folders (the program installs a reporter that shows it as an error box). A
// missing or unreadable file throws FileIoError. A rational model whose denominator is 0 (or a
// linear table segment of zero width) throws MathError on evaluation.
class MaterialModel
{
public:
    // Inputs.
    std::string MaterialFolder; // the library folder the file is read from (ends with "/")
    std::string MaterialFileName;
    std::uint8_t MaterialLoadMode = 0; // 1 load, 0 evaluate
    double MaterialWavelength = 0.0;   // [um]

    // Outputs.
    double MaterialN = 0.0;
    double MaterialK = 0.0;
    double MaterialLambdaMin = 0.0;  // [nm]
    double MaterialLambdaMax = 0.0;  // [nm]
    std::string MaterialDescription; // the save-date text of the loaded file
    std::uint8_t MaterialFileBad = 0;

    void LoadOrEvaluateMaterial();

    // Sets MaterialFolder and MaterialFileName and loads. Returns true when the file passed its check.
    bool load(const std::string& folder, const std::string& entryName);
    // load() for callers that must not go on with the previous entry: a file that fails its check
    // throws MaterialFileRejected with the model's message, or with the same text when the refusal
    // was silent (a folder outside the libraries; coatingMaterial picks "Material" or "Substrate").
    void loadChecked(const std::string& folder, const std::string& entryName, bool coatingMaterial);
    // Evaluates at wavelengthUm into MaterialN and MaterialK.
    void evaluate(double wavelengthUm);

    struct NK
    {
        double n = 0.0;
        double k = 0.0;
    };
    NK nkAt(double wavelengthUm) const;

    // The text of the last refusal (empty when the last load succeeded or was silent).
    const std::string& lastRefusalMessage() const { return m_lastRefusal; }
    // Whether the last refusal went to an installed refusal reporter (that is, was shown).
    bool lastRefusalReported() const { return m_lastRefusalReported; }
    // The loaded table wavelengths [um] and models.
    const std::vector<double>& tableLambdaUm() const { return m_lambdaUm; }
    const DispersionModel& nModel() const { return m_nModel; }
    const DispersionModel& kModel() const { return m_kModel; }

    // Receives this model's refusal messages (the program's models show them as an error box).
    void setRefusalReporter(std::function<void(const std::string&)> reporter)
    {
        m_reporter = std::move(reporter);
    }

private:
    void loadFile();

    std::vector<double> m_lambdaUm;
    std::vector<double> m_n;
    std::vector<double> m_k;
    DispersionModel m_nModel;
    DispersionModel m_kModel;
    std::string m_lastRefusal;
    bool m_lastRefusalReported = false;
    std::function<void(const std::string&)> m_reporter;
};

// Value of one quantity's model at x [um]; the linear kind interpolates the table (x and values
// in parallel arrays, ascending x). Throws MathError on a zero denominator.
double evaluateDispersionModel(const DispersionModel& model, const std::vector<double>& tableLambdaUm,
                               const std::vector<double>& tableValues, double x);

// The message for a material (or substrate) file the program cannot take.
std::string notCompatibleMessage(bool coatingMaterial, const std::string& name);

// The first 12 characters of an entry name (characters, not bytes).
std::string materialEntryName(const std::string& name);

// Whether an entry name is a bare file name (not empty, "." or ".." and without "/"): anything
// else would reach outside the library folder.
bool isBareEntryName(const std::string& name);
// A library folder with "/" added when missing, ready for an entry name.
std::string withTrailingSlash(std::string folder);
