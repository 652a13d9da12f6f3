/*
 * Lists, renames and deletes design and machine files and keeps the files that refer to them in
 * step. A run sheet names its design in record 0 and its machine in record 1, so renaming means
 * rewriting those headers; a machine can also have a sensor file and be a default in the settings
 * file. The caller collects the run sheet names before a change and passes them in, since the old
 * name no longer finds them afterwards. Checks come before the first change on disk. A result that
 * is not done and has no message means that nothing was attempted.
 */
#include "plant/FileManagerFiles.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/RecordIo.h"
#include "common/RunSheetFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "core/vurazo/MaterialModel.h"
#include "plant/model/MachineConfigModel.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

// Directory iteration has no defined order, so listings are sorted here, ignoring case. Names that
// compare equal keep the order in which they were found.
void sortNames(std::vector<std::string>& names)
{
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
}

bool isFile(const fs::path& path)
{
    // The error_code overload turns a failed query into false instead of an exception. Links are
    // followed, so a link to a regular file counts as a file.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool anyExists(const fs::path& path)
{
    std::error_code ec;
    // Looks at the entry itself without following links, so a dangling link still counts as taken
    // and is not overwritten by a rename.
    return fs::exists(fs::symlink_status(path, ec));
}

void makeWritable(const fs::path& path)
{
    // Best effort: a failure is swallowed here, and the operation that follows shows whether the
    // file can be changed.
    try {
        setReadOnly(path, false);
    } catch (const StratavueError&) {
    }
}

bool removeFile(const fs::path& path)
{
    // False covers both a missing file and a failed removal; deleteDesign tests isFile beforehand
    // to tell the two apart.
    if (!isFile(path))
        return false;
    makeWritable(path);
    std::error_code ec;
    return fs::remove(path, ec);
}

// Run sheets of the folder whose record `recordIndex` names `name`; each is made writable.
std::vector<std::string> runSheetsNaming(const fs::path& folder, std::size_t recordIndex,
                                         const std::string& name)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty iteration and so an empty list, not an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError) || entry.path().extension() != ".rst" ||
            isSaveTemporaryName(entry.path().filename().string()))
            continue;
        // Comes before the sheet is read, so it reaches every run sheet in the folder, not just
        // those that name `name`.
        makeWritable(entry.path());
        try {
            const std::vector<TRunSheetRecord> records = readRunSheetRecords(entry.path());
            // The size test comes first, as a sheet may be too short: index 1 needs at least two
            // records. The name must match exactly, including case.
            if (records.size() > recordIndex && records[recordIndex].HeaderText == name)
                names.push_back(entry.path().stem().string());
        } catch (const StratavueError&) {
            // A run sheet that cannot be read names nothing.
        }
    }
    sortNames(names);
    return names;
}

std::string takenMessage(const std::string& kind, const std::string& name)
{
    return "A " + kind + " file named '" + name + "' already exists. Operation Canceled.";
}

const char* const kInvalidNameMessage = "The new name is not a valid file name. Operation Canceled.";
const char* const kRenameFailedMessage = "The file could not be renamed. Operation Canceled.";

// Renames a file; false when the target is taken or the rename did not take place.
bool renameChecked(const fs::path& from, const fs::path& to)
{
    // On POSIX systems a rename silently replaces an existing file, so a taken target has to be
    // ruled out first.
    if (anyExists(to))
        return false;
    makeWritable(from);
    std::error_code ec;
    fs::rename(from, to, ec);
    // Besides the error code, the outcome on disk is checked: the new name must be a file and the
    // old one gone.
    return !ec && isFile(to) && !anyExists(from);
}

} // namespace

bool isFileManagerNameChar(char c, bool machinePage)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // strchr also finds the terminating null of its string, so '\0' has to be excluded before the
    // search.
    if (c != '\0' && std::strchr("-_@#$%&()[]?", c) != nullptr)
        return true;
    // Space and dot are allowed for designs but not on the machine page.
    return !machinePage && (c == ' ' || c == '.');
}

bool isValidFileManagerName(const std::string& name, bool machinePage)
{
    // An empty name is caught here as well, since the search finds nothing in it either.
    if (name.find_first_not_of(' ') == std::string::npos)
        return false;
    if (machinePage && name.size() > static_cast<std::size_t>(kMachineNameMaxLength))
        return false;
    for (char c : name)
        if (!isFileManagerNameChar(c, machinePage))
            return false;
    // Single characters cannot settle everything: ".." passes the loop for a design, so the name
    // as a whole is tested too.
    return isBareEntryName(name);
}

void rewriteRunSheetHeaderText(const fs::path& path, std::size_t recordIndex, const std::string& text)
{
    makeWritable(path);
    std::vector<std::uint8_t> bytes = readFileBytes(path);
    // The split serves to count the records; the change itself is made in `bytes`, so the other
    // records are written back unchanged.
    const auto records = splitRecords(bytes, kRunSheetRecordSize, path.string());
    if (records.size() <= recordIndex)
        throw FileFormatError("The run sheet '" + path.filename().string() + "' has too few records.");
    const std::size_t start = recordIndex * kRunSheetRecordSize;
    // The writer starts from a copy of the existing record, so the fields other than the header
    // text survive. Record 1 starts at 1 * kRunSheetRecordSize.
    RecordWriter writer(
        std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(start + kRunSheetRecordSize)));
    writer.setShortString(RunSheetOffset::HeaderText, 255, text);
    std::copy(writer.bytes().begin(), writer.bytes().end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(start));
    writeFileAtomically(path, bytes);
}

FileManagerFiles::FileManagerFiles(DataFolders folders, fs::path settingsPath)
    : m_folders(std::move(folders)), m_settingsPath(std::move(settingsPath))
{
}

std::vector<std::string> FileManagerFiles::designNames() const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_folders.AppFilesFolder, ec)) {
        std::error_code typeError;
        // The comparison of the extension is case-sensitive, and the name is listed without it;
        // the other methods add ".svu" again.
        if (entry.is_regular_file(typeError) && entry.path().extension() == ".svu" &&
            !isSaveTemporaryName(entry.path().filename().string()))
            names.push_back(entry.path().stem().string());
    }
    sortNames(names);
    return names;
}

std::vector<std::string> FileManagerFiles::machineNames() const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_folders.MC_FilesFolder, ec)) {
        std::error_code typeError;
        // Machine files are not filtered by extension, and the full file name is the machine's
        // name.
        if (entry.is_regular_file(typeError) && !isSaveTemporaryName(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    }
    sortNames(names);
    return names;
}

std::vector<std::string> FileManagerFiles::runSheetsOfDesign(const std::string& design) const
{
    return runSheetsNaming(m_folders.AppFilesFolder, 0, design);
}

std::vector<std::string> FileManagerFiles::runSheetsOfMachine(const std::string& machine) const
{
    return runSheetsNaming(m_folders.AppFilesFolder, 1, machine);
}

MachineDeleteListing FileManagerFiles::machineListing(const std::string& machine) const
{
    // The lookup has a side effect: an existing machine file is made writable before the listing
    // is built.
    if (isFile(fs::path(m_folders.MC_FilesFolder) / machine))
        makeWritable(fs::path(m_folders.MC_FilesFolder) / machine);
    return listMachineDelete(m_folders, machine);
}

FileManagerFiles::Result FileManagerFiles::deleteDesign(const std::string& design,
                                                        const std::vector<std::string>& runSheets) const
{
    Result result;
    // An unusable name is turned away silently, before it becomes part of a path.
    if (design.empty() || !isBareEntryName(design + ".svu"))
        return result;
    const fs::path file = fs::path(m_folders.AppFilesFolder) / (design + ".svu");
    if (!isFile(file))
        return result;
    // The design goes first: if it cannot be removed, its run sheets are still untouched.
    if (!removeFile(file)) {
        result.message = "The Design file '" + design + "' could not be deleted. Operation Canceled.";
        return result;
    }
    // Names that are not bare entries are passed over, so a list item cannot lead out of the
    // folder. A sheet that is not removed does not change the result.
    for (const std::string& sheet : runSheets)
        if (isBareEntryName(sheet + ".rst"))
            removeFile(fs::path(m_folders.AppFilesFolder) / (sheet + ".rst"));
    result.done = true;
    return result;
}

FileManagerFiles::Result FileManagerFiles::renameDesign(const std::string& oldName,
                                                        const std::string& newName,
                                                        const std::vector<std::string>& runSheets) const
{
    Result result;
    // A blank name counts as no rename at all and gives no message, unlike an invalid one.
    if (newName.find_first_not_of(' ') == std::string::npos)
        return result;
    if (!isValidFileManagerName(newName, false) || !isBareEntryName(newName + ".svu")) {
        result.message = kInvalidNameMessage;
        return result;
    }
    const fs::path from = fs::path(m_folders.AppFilesFolder) / (oldName + ".svu");
    const fs::path to = fs::path(m_folders.AppFilesFolder) / (newName + ".svu");
    if (oldName.empty() || !isFile(from))
        return result;
    // renameChecked makes the same test but can just return false; testing here gives the user the
    // specific message. A new name equal to the old one also ends here, as that file exists.
    if (anyExists(to)) {
        result.message = takenMessage("Design", newName);
        return result;
    }
    if (!renameChecked(from, to)) {
        result.message = kRenameFailedMessage;
        return result;
    }
    // Follows the rename, so after a failed one the sheets still name the existing design. Sheets
    // that have disappeared since the listing are skipped.
    for (const std::string& sheet : runSheets) {
        const fs::path path = fs::path(m_folders.AppFilesFolder) / (sheet + ".rst");
        if (isBareEntryName(sheet + ".rst") && isFile(path))
            rewriteRunSheetHeaderText(path, 0, newName);
    }
    result.done = true;
    return result;
}

FileManagerFiles::Result FileManagerFiles::deleteMachine(const MachineDeleteListing& listing,
                                                         const MoveToTrash& trash) const
{
    Result result;
    if (!isBareEntryName(listing.name))
        return result;
    const MachineDeleteResult deleted = deleteMachineConfiguration(m_folders, m_settingsPath, listing, trash);
    result.done = deleted.deleted;
    // The message is passed on whether or not the machine was deleted.
    result.message = deleted.message;
    return result;
}

FileManagerFiles::Result FileManagerFiles::renameMachine(const std::string& oldName,
                                                         const std::string& newName,
                                                         const std::vector<std::string>& runSheets) const
{
    Result result;
    if (newName.find_first_not_of(' ') == std::string::npos)
        return result;
    if (!isValidFileManagerName(newName, true)) {
        result.message = kInvalidNameMessage;
        return result;
    }
    const fs::path machines(m_folders.MC_FilesFolder);
    if (!isBareEntryName(oldName) || !isFile(machines / oldName))
        return result;
    if (anyExists(machines / newName)) {
        result.message = takenMessage("Machine Configuration", newName);
        return result;
    }
    const fs::path sensorsFrom = fs::path(m_folders.DMMC_FilesFolder) / (oldName + ".ssf");
    const fs::path sensorsTo = fs::path(m_folders.DMMC_FilesFolder) / (newName + ".ssf");
    // A taken sensor file name matters just when the old machine has a sensor file to move. It is
    // checked before any rename, so a conflict leaves the machine file under its old name.
    if (isFile(sensorsFrom) && anyExists(sensorsTo)) {
        result.message = takenMessage("Source/Sensor", newName + ".ssf");
        return result;
    }
    // The settings file must be sound before anything is renamed, or its default machines could
    // keep naming a configuration that no longer exists.
    try {
        // Called for its checks alone; the settings it reads are not used. An error ends the
        // operation while all files still have their old names.
        readCheckedSettingsFile(m_settingsPath);
    } catch (const StratavueError& error) {
        result.message = error.what();
        return result;
    }
    if (!renameChecked(machines / oldName, machines / newName)) {
        result.message = kRenameFailedMessage;
        return result;
    }
    // The machine is already renamed at this point, and the outcome of this step does not change
    // the result.
    if (isFile(sensorsFrom))
        renameChecked(sensorsFrom, sensorsTo);
    for (const std::string& sheet : runSheets) {
        const fs::path path = fs::path(m_folders.AppFilesFolder) / (sheet + ".rst");
        if (isBareEntryName(sheet + ".rst") && isFile(path))
            rewriteRunSheetHeaderText(path, 1, newName);
    }
    try {
        changeSettingsFile(
            m_settingsPath,
            [&](SettingsFile& settings) {
                // Both default slots are looked at on their own, as one, both or neither may name
                // the old machine; another machine's name stays.
                for (std::size_t slot :
                     {SettingsSlot::DepMonDefaultMachine, SettingsSlot::DesignDefaultMachine})
                    if (settings.text(slot) == oldName)
                        settings.setText(slot, newName);
            },
            true);
    } catch (const StratavueError& error) {
        // The files are renamed by now, so a failure here returns the message together with `done`
        // set. Callers must look at both.
        result.message = error.what();
    }
    result.done = true;
    return result;
}
