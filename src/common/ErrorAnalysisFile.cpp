/*
 * Converts the two results of each layer to and from fixed-size records and reads and writes them
 * as a file. Writing sets the tallies, encodes and saves atomically. Reading checks the length,
 * then the tallies, then that the results are finite, and each of these failures throws the same
 * message, so a caller gets either a fully checked list or an exception.
 */
#include "common/ErrorAnalysisFile.h"

#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "common/RecordDescription.h"

#include <cmath>

namespace {

namespace Off = ErrorAnalysisOffset;
using R = TErrorAnalysisRecord;

constexpr RecordField<R> kErrorAnalysisFields[] = {
    recordField<&R::DeltaThickness>("DeltaThickness", Off::DeltaThickness),
    recordField<&R::SignalToNoise>("SignalToNoise", Off::SignalToNoise),
    recordField<&R::RecordTally>("RecordTally", Off::RecordTally),
};
constexpr RecordDescription<R> kErrorAnalysisRecord{kErrorAnalysisRecordSize, kErrorAnalysisFields,
                                                    TallyRule::StoredSum, &R::RecordTally};
static_assert(fieldsFit(kErrorAnalysisRecord));

std::string layers(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " layer" : " layers");
}

} // namespace

std::vector<std::uint8_t> encodeErrorAnalysisRecords(std::vector<TErrorAnalysisRecord> records)
{
    // The vector is the function's own copy, so the tallies set here do not reach the caller's
    // records.
    setRecordTallies(kErrorAnalysisRecord, std::span(records));
    return encodeRecords(kErrorAnalysisRecord, std::span<const TErrorAnalysisRecord>(records));
}

std::vector<TErrorAnalysisRecord> readErrorAnalysisFile(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    // Tested before decoding, so that a bad length gives the shared message. 50 bytes are two
    // records and 2 bytes over and are refused; 0 bytes pass.
    if (bytes.size() % kErrorAnalysisRecordSize != 0)
        throw FileFormatError(kIncompatibleFileMessage, path.string());
    std::vector<TErrorAnalysisRecord> records = decodeRecords(kErrorAnalysisRecord, bytes, path.string());
    // An empty list has no last record to hold a sum, so the tally check is left out for it.
    if (!records.empty() && !recordTalliesMatch(kErrorAnalysisRecord, std::span<const TErrorAnalysisRecord>(records)))
        throw FileFormatError(kIncompatibleFileMessage, path.string());
    // No result the program writes is NaN or infinite: such a file is damaged.
    for (const TErrorAnalysisRecord& r : records)
        if (!std::isfinite(r.DeltaThickness) || !std::isfinite(r.SignalToNoise))
            throw FileFormatError(kIncompatibleFileMessage, path.string());
    return records;
}

void writeErrorAnalysisFile(const std::filesystem::path& path, std::vector<TErrorAnalysisRecord> records)
{
    writeFileAtomically(path, encodeErrorAnalysisRecords(std::move(records)));
}

std::filesystem::path withErrorAnalysisExtension(std::filesystem::path path)
{
    // The extension is appended, not exchanged: "run.v2" becomes "run.v2.mea".
    if (path.extension() != ".mea")
        path += ".mea";
    return path;
}

std::string errorAnalysisCountMismatchMessage(std::size_t fileRecords, std::size_t runSheetLayers)
{
    return "The error analysis file holds results for " + layers(fileRecords) +
           ", but the run sheet loaded in the monitor has " + layers(runSheetLayers) +
           ". Operation Canceled.";
}
