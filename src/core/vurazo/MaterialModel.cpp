/*
 * Turns a library entry file into a table and two dispersion models, then computes n and k from
 * them at a given wavelength. Loading trims and vets the name, reads and checks the records, and
 * replaces the stored model once the check has passed. Evaluation dispatches n and k separately on
 * their own model kind, while both share one wavelength column. A load must therefore come before
 * evaluation, and a refused file leaves the earlier model in place, which loadChecked turns into
 * an exception.
 */
#include "core/vurazo/MaterialModel.h"

#include "core/vurazo/MaterialErrors.h"

#include "common/DataFolders.h"
#include "common/Errors.h"

#include <utility>

namespace {

constexpr std::size_t kEntryNameLength = 12;

// Plain floating-point division by zero would yield an infinity or NaN that spreads silently
// through later results, so it is raised here. Negative zero compares equal to 0.0 and throws too.
double divide(double numerator, double denominator)
{
    if (denominator == 0.0)
        throw MathError("Floating point division by zero");
    return numerator / denominator;
}

double power(double x, int exponent)
{
    double result = 1.0;
    for (int i = 0; i < exponent; ++i)
        result *= x;
    return result;
}

double rationalValue(const DispersionModel& m, double x)
{
    double numerator = 0.0;
    // A first index other than 0 or 1 starts past the degree, so the numerator sum is empty and
    // stays 0.
    const int from = m.firstIndex == 0 ? 0 : (m.firstIndex == 1 ? 1 : m.numeratorDegree + 1);
    for (int i = from; i <= m.numeratorDegree; ++i)
        numerator += m.coef[static_cast<std::size_t>(i)] * power(x, i);
    // The constant term 1 is implied, not stored; the denominator coefficients follow the
    // numerator's. With p = 2 and T = 4 this is 1 + coef[3] x + coef[4] x^2.
    double denominator = 1.0;
    for (int j = 1; j <= m.lastIndex - m.numeratorDegree; ++j)
        denominator += m.coef[static_cast<std::size_t>(m.numeratorDegree + j)] * power(x, j);
    return divide(numerator, denominator);
}

double polynomialValue(const DispersionModel& m, double x)
{
    // Unlike the rational form, this ignores firstIndex and takes coef[0] in every case.
    double value = 0.0;
    for (int i = 0; i <= m.lastIndex; ++i)
        value += m.coef[static_cast<std::size_t>(i)] * power(x, i);
    return value;
}

// b is the segment's upper point, so it must be at least 1 and below both sizes.
double segmentValue(const std::vector<double>& l, const std::vector<double>& v, std::size_t b, double x)
{
    return v[b - 1] + divide((v[b] - v[b - 1]) * (x - l[b - 1]), l[b] - l[b - 1]);
}

// Interpolation in the table (0-based here); extrapolates from the first and the last segment.
double linearValue(const std::vector<double>& l, const std::vector<double>& v, double x)
{
    const std::size_t count = std::min(l.size(), v.size());
    if (count < 2)
        return 0.0;
    if (x <= l[0])
        return segmentValue(l, v, 1, x);
    // Stops at the last segment even when x lies beyond it. For l = {0.4, 0.5, 0.6}, x = 0.55
    // gives b = 2, and so does x = 0.7, which is then extrapolated.
    std::size_t b = 1;
    while (b + 1 < count && x > l[b])
        ++b;
    return segmentValue(l, v, b, x);
}

} // namespace

double evaluateDispersionModel(const DispersionModel& model, const std::vector<double>& tableLambdaUm,
                               const std::vector<double>& tableValues, double x)
{
    switch (model.kind) {
    case kRationalModel:
        return rationalValue(model, x);
    case kPolynomialModel:
        return polynomialValue(model, x);
    case kLinearModel:
        return linearValue(tableLambdaUm, tableValues, x);
    default:
        return 0.0;
    }
}

std::string notCompatibleMessage(bool coatingMaterial, const std::string& name)
{
    return std::string(coatingMaterial ? "The Material File " : "The Substrate File ") + name +
           " that the Stratavue program attempts to open is not compatible with required format. "
           "Operation Canceled.";
}

std::string materialEntryName(const std::string& name)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so the cut falls just before the
        // 13th character's first byte and never splits a character. Twelve two-byte characters
        // keep all 24 bytes.
        if ((byte & 0xC0) != 0x80 && characters++ == kEntryNameLength)
            return name.substr(0, i);
    }
    return name;
}

bool isBareEntryName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string withTrailingSlash(std::string folder)
{
    // An empty folder stays empty, since adding "/" would turn it into the file system root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

void MaterialModel::LoadOrEvaluateMaterial()
{
    if (MaterialLoadMode == 1)
        loadFile();
    else if (MaterialLoadMode == 0)
        evaluate(MaterialWavelength);
}

bool MaterialModel::load(const std::string& folder, const std::string& entryName)
{
    MaterialFolder = folder;
    MaterialFileName = entryName;
    MaterialLoadMode = 1;
    loadFile();
    return MaterialFileBad == 0;
}

void MaterialModel::loadChecked(const std::string& folder, const std::string& entryName, bool coatingMaterial)
{
    if (load(folder, entryName))
        return;
    if (!m_lastRefusal.empty())
        throw MaterialFileRejected(m_lastRefusal, m_lastRefusalReported);
    // load() has already cut MaterialFileName, so the message shows the shortened name.
    throw MaterialFileRejected(notCompatibleMessage(coatingMaterial, MaterialFileName), false);
}

void MaterialModel::evaluate(double wavelengthUm)
{
    MaterialWavelength = wavelengthUm;
    // If this throws, MaterialN and MaterialK keep their earlier values although
    // MaterialWavelength has changed.
    const NK nk = nkAt(wavelengthUm);
    MaterialN = nk.n;
    MaterialK = nk.k;
}

MaterialModel::NK MaterialModel::nkAt(double wavelengthUm) const
{
    return {evaluateDispersionModel(m_nModel, m_lambdaUm, m_n, wavelengthUm),
            evaluateDispersionModel(m_kModel, m_lambdaUm, m_k, wavelengthUm)};
}

void MaterialModel::loadFile()
{
    MaterialFileName = materialEntryName(MaterialFileName);
    // Reset before the read, so a load that throws leaves no refusal from an earlier file behind.
    MaterialFileBad = 0;
    m_lastRefusal.clear();
    m_lastRefusalReported = false;
    const std::string folder = withTrailingSlash(MaterialFolder);
    const std::string path = folder + MaterialFileName;
    if (!isBareEntryName(MaterialFileName))
        throw FileIoError("Cannot open the file " + path + " for reading.", path);

    const MaterialFileContents contents = readMaterialFile(path);
    if (!contents.passesCheck) {
        MaterialFileBad = 1;
        const DataFolders& folders = dataFolders();
        // The comparison is on exact text, slash included. The empty test keeps an unset library
        // folder from matching an empty MaterialFolder.
        if (!folders.MaterialFilesFolder.empty() && folder == folders.MaterialFilesFolder)
            m_lastRefusal = notCompatibleMessage(true, MaterialFileName);
        else if (!folders.SubstrateFilesFolder.empty() && folder == folders.SubstrateFilesFolder)
            m_lastRefusal = notCompatibleMessage(false, MaterialFileName);
        if (!m_lastRefusal.empty() && m_reporter) {
            m_reporter(m_lastRefusal);
            m_lastRefusalReported = true;
        }
        return;
    }

    MaterialEntry entry = materialEntryFromRecords(contents.records);
    m_lambdaUm.clear();
    // The models take micrometres, so 550 nm is stored as 0.55; the range limits below stay in nm.
    for (const double nm : entry.lambdaNm)
        m_lambdaUm.push_back(nm / 1000.0);
    m_n = std::move(entry.n);
    m_k = std::move(entry.k);
    m_nModel = entry.nModel;
    m_kModel = entry.kModel;
    MaterialLambdaMin = entry.lambdaMinNm;
    MaterialLambdaMax = entry.lambdaMaxNm;
    MaterialDescription = std::move(entry.dateText);
}
