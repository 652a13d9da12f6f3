#pragma once

#include "common/MeasuredCurveFile.h"

#include <functional>
#include <string>
#include <vector>

class FilmOnSubstrateModel;

// The sample computations the extraction needs at the turning-point wavelengths (nm, 0-based).
class SampleComputation
{
public:
    virtual ~SampleComputation() = default;
    // T [%] of the bare substrate through both faces.
    virtual std::vector<double> bareSample(const std::vector<double>& lambdaNm) = 0;
    // T [%] of the bare front face alone, and the substrate's n.
    virtual void frontFace(const std::vector<double>& lambdaNm, std::vector<double>& facePercent,
                           std::vector<double>& substrateN) = 0;
    // T [%] of the substrate with one film on its front face, through both faces.
    virtual std::vector<double> coatedSample(const std::vector<double>& lambdaNm,
                                             const std::vector<double>& n, const std::vector<double>& k,
                                             double thicknessNm) = 0;
};

// The computations through the film-on-substrate model (transmittance, given points).
class FilmOnSubstrateComputation final : public SampleComputation
{
public:
    explicit FilmOnSubstrateComputation(FilmOnSubstrateModel& model) : m_model(model) {}
    std::vector<double> bareSample(const std::vector<double>& lambdaNm) override;
    void frontFace(const std::vector<double>& lambdaNm, std::vector<double>& facePercent,
                   std::vector<double>& substrateN) override;
    std::vector<double> coatedSample(const std::vector<double>& lambdaNm, const std::vector<double>& n,
                                     const std::vector<double>& k, double thicknessNm) override;

private:
    void prepare(const std::vector<double>& lambdaNm, int sides, int layers);
    FilmOnSubstrateModel& m_model;
};

// Turning-point kinds.
inline constexpr int kTurningMinimum = 1;
inline constexpr int kTurningMaximum = 2;
// Most turning points the page and the extraction hold.
inline constexpr int kMaxTurningPoints = 100;

namespace ExtractionText {
inline constexpr const char* TooFewPoints =
    "The Minimum number of turning points chosen from the Transmittance/Reflectance curve must be at least "
    "equal to 3. Operation Canceled.";
inline constexpr const char* Above100 =
    "The transmittance of the sample can not exceed 100%. Operation Canceled.";
inline constexpr const char* NotAlternating =
    "The turning points chosen from the transmittance curve should form a series of altarnating minimum and "
    "maximum points. Operation Canceled.";
inline constexpr const char* MinimaAboveBare =
    "The transmittance of the minima chosen from the transmittance curve can not exceed or be equal to the "
    "transmittance  of the bare substrate. Operation Canceled.";
inline constexpr const char* MaximaBelowBare =
    "The transmittance of the maxima chosen from the transmittance curve can not be smaller or equal to the "
    "transmittance  of the bare substrate. Operation Canceled.";
inline constexpr const char* NotAcceptable = "A Set of Transmittance/Reflectance points used for N & K "
                                             "extraction can not produce an acceptable result. "
                                             "Try a different set of data. Operation Canceled.";
inline constexpr const char* LowIndexOnly =
    "Only a high index material on a low index substrate can be extracted. The results are unchanged.";
inline constexpr const char* TooManyPoints =
    "At most 100 turning points can be chosen. Delete a turning point before adding another one.";
} // namespace ExtractionText

struct ExtractionInput
{
    std::vector<CurvePoint> turningPoints; // ascending wavelength, T in %
    std::vector<CurvePoint> curve;         // the measured curve
    bool highIndexOnLowIndex = true;
    bool matchExtrema = false;
};

// One pass of the correction loop, or the final display.
struct ExtractionPass
{
    int pass = 0;
    double thicknessNm = 0.0;
    std::vector<double> n, k, tcalc;
};

struct ExtractionResult
{
    enum class Status
    {
        Refused,       // a check failed: nothing is shown but the message
        NotAcceptable, // the computed T does not match: the result display is cleared
        LowIndex,      // the checks passed; the sample type is not extracted
        Done
    };
    Status status = Status::Refused;
    std::string message;
    std::vector<int> kinds; // kTurningMinimum / kTurningMaximum
    std::vector<double> tbare, n, k, tcalc;
    double thicknessNm = 0.0;
    int passes = 0;
    bool fineTuned = false;
};

// Derives n, k and the thickness of one film on a known substrate from the turning points of
// its measured transmittance: at the maxima the film is a half-wave absentee layer whose loss
// lowers T below the bare substrate, at the minima a quarter-wave layer whose reflectance gives n;
// values known at one kind of turning point are carried to the other kind along straight lines
// in wavelength. A correction loop then scales the minima's reflectance and the maxima's loss
// until the computed T of the coated sample matches the measurement.
class EnvelopeExtraction
{
public:
    explicit EnvelopeExtraction(SampleComputation& model) : m_model(model) {}
    // Called after every pass (the form shows it and lets the event loop run).
    std::function<void(const ExtractionPass&)> onPass;

    ExtractionResult run(const ExtractionInput& input);

    // Kind of each turning point from the measured curve around it.
    static std::vector<int> classify(const std::vector<CurvePoint>& turningPoints,
                                     const std::vector<CurvePoint>& curve);
    // Carries v from the turning points of one kind to those where `wanted` is true.
    static void carry(std::vector<double>& v, const std::vector<double>& lambdaNm,
                      const std::vector<bool>& wanted);

private:
    SampleComputation& m_model;
};
