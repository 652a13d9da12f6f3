/*
 * Finds out who uses a library entry, in two separate ways. openWindowUseMessage compares names
 * that open windows report and returns the text for the first match, touching no files.
 * scanMaterialUsers reads the files of two folders and collects all matches, noting a file it
 * cannot read and going on with the next. Both compare a coating material with layers or source
 * rows, and an entry of the other library with media or chip substrates.
 */
#include "materials/MaterialUsers.h"

#include "common/DesignRecord.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"

#include <algorithm>
#include <system_error>

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// "modify" or "delete" texts of one kind of user; the wording follows the program's long-standing
// messages word for word.
std::string designOrPlotMiddle(bool plot)
{
    return plot ? " '  while it has been used by an open plot file. You need to close the plot file  ' "
                : " '  while it has been used by an open design file. You need to close the design file  ' ";
}

// The text is joined from opening, name, middle, caption and ending. The quote marks around the
// name and the caption are split between neighbouring pieces, so a change to one piece must keep
// its partner in step.
std::string materialMessage(EntryAction action, bool plot, bool secondSide, const std::string& name,
                            const std::string& caption)
{
    const bool modify = action == EntryAction::Modify;
    std::string ending;
    // The side matters only when modifying a material used by a design window; deletions and plot
    // windows have one ending for both sides.
    if (!modify)
        ending = " '  before the material can be deleted. Operation canceled.";
    else if (!plot && secondSide)
        ending = " '  before the material can be modify. Operation canceled.";
    else
        ending = " '  before the material can be modified. Operation canceled.";
    return std::string(modify ? "You cannot modify the material  ' " : "You cannot delete the material  ' ") +
           name + designOrPlotMiddle(plot) + caption + ending;
}

// medium: 0 input medium, 1 substrate, 2 output medium.
std::string mediumMessage(EntryAction action, bool plot, int medium, const std::string& name,
                          const std::string& caption)
{
    // medium must be 0, 1 or 2 because it also indexes subjects; the loop in windowMessage passes
    // just these values.
    const bool modify = action == EntryAction::Modify;
    static const char* const subjects[3] = {"Input Medium", "Substrate", "Output Medium"};
    std::string ending;
    switch (medium) {
    case 0:
        ending = modify ? (plot ? " '  before the Input Medium can be modified. Operation canceled."
                                : " '  before the Input Medium can be midified. Operation canceled.")
                        : " '  before the Input Medium can be deleted. Operation canceled.";
        break;
    case 1:
        ending = modify ? " '  before the Substrate can be modified. Operation canceled."
                        : " '  before the Substrate can be deleted. Operation canceled.";
        break;
    default:
        ending = modify ? " '  before the Output Medium can be modified. Operation canceled."
                        : " '  before the Output Medium can be deleted. Operation canceled.";
        break;
    }
    return std::string(modify ? "You cannot modify the " : "You cannot delete the ") + subjects[medium] +
           "  ' " + name + designOrPlotMiddle(plot) + caption + ending;
}

std::string windowMessage(int library, EntryAction action, const std::string& name,
                          const OpenWindowUse& window)
{
    const LibraryEntryUse& use = window.use;
    const std::string caption = use.caption.toStdString();
    if (library == kMaterialLibrary) {
        // A material used on both sides is reported for the first side, since the first match
        // returns. An empty string tells the caller to go on to the next window.
        if (contains(use.firstSideLayers, name))
            return materialMessage(action, window.plot, false, name, caption);
        if (contains(use.secondSideLayers, name))
            return materialMessage(action, window.plot, true, name, caption);
        return {};
    }
    // The order of this array is the medium numbering of mediumMessage, so the index is passed on
    // unchanged. A name that is both substrate and output medium is reported as the substrate.
    const std::string* media[3] = {&use.inputMedium, &use.substrate, &use.outputMedium};
    for (int m = 0; m < 3; ++m)
        if (*media[m] == name)
            return mediumMessage(action, window.plot, m, name, caption);
    return {};
}

// A design's layer counts (records 7 and 8) and media (records 13 to 15).
constexpr std::size_t kFirstSideCountRecord = 7;
// These record numbers count from 1 and the vector from 0, so each access subtracts 1: record 13
// is records[12].
constexpr std::size_t kSecondSideCountRecord = 8;
constexpr std::size_t kFirstMediumRecord = 13;
constexpr std::size_t kLastMediumRecord = 15;

bool designUses(const DesignRecords& records, int library, const std::string& name)
{
    if (library == kMaterialLibrary) {
        // With at least 8 records both counts can be read; a shorter file cannot name a coating
        // material as used.
        if (records.size() < kSecondSideCountRecord)
            return false;
        const std::int32_t counts[2] = {records[kFirstSideCountRecord - 1].designInt,
                                        records[kSecondSideCountRecord - 1].designInt};
        // A file too short for its own counts is not a design the program could open.
        for (std::int32_t count : counts)
            if (count < 0 || static_cast<std::size_t>(count) > records.size())
                return false;
        // Both counts now lie between 0 and the number of records, which keeps the index inside
        // the vector. One record can hold a layer of each side: with counts 3 and 2, layerFS is
        // compared in records 1 to 3 and layerSS in records 1 and 2.
        for (std::int32_t i = 0; i < counts[0]; ++i)
            if (records[static_cast<std::size_t>(i)].layerFS.material == name)
                return true;
        for (std::int32_t i = 0; i < counts[1]; ++i)
            if (records[static_cast<std::size_t>(i)].layerSS.material == name)
                return true;
        return false;
    }
    // The upper end is cut to the records present: a file of 14 records has records 13 and 14
    // compared, and one of 12 skips the loop.
    for (std::size_t r = kFirstMediumRecord; r <= std::min(kLastMediumRecord, records.size()); ++r)
        if (records[r - 1].formulaFS == name)
            return true;
    return false;
}

// The regular files of a folder, sorted by name; a folder that cannot be listed gives none.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder, const std::string& extension)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened yields an end iterator instead
    // of an exception, and the loop does not run.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code typeError;
        // If the file type cannot be determined, is_regular_file returns false here rather than
        // throwing, so the entry is skipped.
        if (!entry.is_regular_file(typeError) || isSaveTemporaryName(entry.path().filename().string()))
            continue;
        // An empty extension lets every name through, which the machine folder relies on.
        if (!extension.empty() && entry.path().extension() != extension)
            continue;
        files.push_back(entry.path());
    }
    // The order of directory iteration is unspecified; sorting gives the same result lists for the
    // same files.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

} // namespace

std::string openWindowUseMessage(int library, EntryAction action, const std::string& name,
                                 const std::vector<OpenWindowUse>& windows,
                                 const std::string& measuredCurveSubstrate)
{
    // The list is walked twice, so a design window wins even when a plot window stands before it;
    // within one kind the list order decides.
    for (bool plot : {false, true})
        for (const OpenWindowUse& window : windows)
            if (window.plot == plot)
                if (std::string message = windowMessage(library, action, name, window); !message.empty())
                    return message;
    // This is reached only when no window uses the entry. The emptiness test keeps an empty name
    // from matching an absent curve substrate.
    if (library == kSubstrateLibrary && !measuredCurveSubstrate.empty() && measuredCurveSubstrate == name)
        return std::string(action == EntryAction::Modify ? "You cannot modify the Substrate  ' "
                                                         : "You cannot delete the Substrate  ' ") +
               name +
               " '  while it has been used for extracting optical constants of another material (Substrate "
               "ComboBox on T[%] or R[%] pages). Operation canceled.";
    return {};
}

MaterialScanResult scanMaterialUsers(int library, const std::string& name,
                                     const std::filesystem::path& designFolder,
                                     const std::filesystem::path& machineFolder)
{
    MaterialScanResult result;
    // The limit is in bytes: the largest allowed number of records times the size of one.
    const std::uintmax_t longestDesign =
        static_cast<std::uintmax_t>(kMaxDesignRecords) * TDesignRecord::kSize;
    for (const std::filesystem::path& path : filesIn(designFolder, ".svu")) {
        try {
            if (isReadOnly(path))
                setReadOnly(path, false);
            std::vector<std::uint8_t> bytes;
            // The inner try lets a file over the limit continue with empty bytes, so it still
            // passes the line that sets the read-only flag. Caught only by the outer handler, it
            // would skip that line.
            try {
                bytes = readFileBytes(path, longestDesign);
            } catch (const FileFormatError&) {
                // longer than any design: not a design file
            }
            // The flag is set before decoding, so a file that turns out not to hold whole records
            // gets it too, as does one that was writable before.
            setReadOnly(path, true);
            // Empty bytes mean either an empty file or one over the limit; neither is decoded.
            if (bytes.empty())
                continue;
            const DesignRecords records = decodeDesignRecords(bytes, path.string());
            // A design is listed once, however many of its layers or media match.
            if (designUses(records, library, name))
                result.designs.push_back(path.stem().string());
        } catch (const FileIoError&) {
            // One file's failure does not end the scan; its full name is kept so that the caller
            // can tell that the lists may be incomplete.
            result.unreadable.push_back(path.filename().string());
        } catch (const FileFormatError&) {
            // not whole records: not a design file
        }
    }
    // No extension is asked for, so each regular file is tried, and those of another format drop
    // out through FileFormatError below.
    for (const std::filesystem::path& path : filesIn(machineFolder, {})) {
        try {
            if (isReadOnly(path))
                setReadOnly(path, false);
            const std::vector<TMachineConfigRecord> records = readMachineConfigRecords(path);
            const std::string machine = path.filename().string();
            if (library == kMaterialLibrary) {
                // There is no early exit: a material in source rows 1 and 4 lists the machine
                // twice. The substrate branch asks only whether the name occurs, which lists it
                // once.
                for (const std::string& material : machineConfigSourceMaterials(records))
                    if (material == name)
                        result.machines.push_back(machine);
            } else if (contains(machineConfigChipSubstrates(records), name)) {
                result.machines.push_back(machine);
            }
        } catch (const FileIoError&) {
            result.unreadable.push_back(path.filename().string());
        } catch (const FileFormatError&) {
            // not a machine configuration
        }
    }
    return result;
}
