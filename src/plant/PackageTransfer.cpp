/*
 * Moves a run sheet and the files it depends on between installations as one package. On the
 * upload side, buildUploadPackage reads the library folders and collects members; its helpers
 * report trouble by throwing, and it turns those throws into a refusal with an emptied package. On
 * the download side, unpackToScratch writes the members into a scratch folder, planPackageCopy
 * pairs the files listed there with their targets, and carryOutPackageCopy does the writing.
 * packageMemberKind ties the two sides together by reading the kind back from the extension the
 * upload gave. The plan works from a folder listing, so the scratch folder must be emptied before
 * unpacking or leftovers of an earlier package are planned too.
 */
#include "plant/PackageTransfer.h"

#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/RunSheetFile.h"
#include "core/vurazo/MaterialModel.h"
#include "common/DesignRecord.h"
#include "core/vurazo/LibraryEntries.h"
#include "plant/model/RunSheetReader.h"

#include <algorithm>
#include <set>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

// Most bytes one member's source file may hold (pictures are the largest).
constexpr std::uintmax_t kMaxMemberSourceBytes = std::uintmax_t{128} << 20;

// The upload's refusal for a file of the wrong layout or a name that is not a file name.
class UploadFormatError : public StratavueError
{
public:
    UploadFormatError() : StratavueError(kIncompatibleFileMessage) {}
};

// A design medium or material the upload refuses (an information box).
class UploadItemRefused : public StratavueError
{
public:
    using StratavueError::StratavueError;
};

// The upload reads its members through here, so one size limit applies to them all.
std::vector<std::uint8_t> sourceBytes(const fs::path& path)
{
    return readFileBytes(path, kMaxMemberSourceBytes);
}

// The refusal of a damaged run sheet, named as the run sheet's other readers name it.
class DamagedRunSheet : public StratavueError
{
public:
    // Only the file name goes into the message, without its folder.
    explicit DamagedRunSheet(const fs::path& path)
        : StratavueError(runSheetIncompatibleMessage(path.filename().string()))
    {
    }
};

// The run sheet's records with matching tallies.
std::vector<TRunSheetRecord> checkedRunSheet(const fs::path& path)
{
    std::vector<TRunSheetRecord> records;
    try {
        // Only a format error is renamed as a damaged run sheet; a failure to read the file at all
        // keeps its own message.
        records = readRunSheetRecords(path);
    } catch (const FileFormatError&) {
        throw DamagedRunSheet(path);
    }
    // Refusing an empty list here is what lets designNameOf index record 0 without a check of its
    // own.
    if (records.empty() || !runSheetTallyMatches(records))
        throw DamagedRunSheet(path);
    return records;
}

// Takes the design's name from the first record's HeaderText. Callers join it to the application
// folder, so it must be a bare name; otherwise a run sheet could point to a file elsewhere.
std::string designNameOf(const fs::path& runSheetPath)
{
    const std::string design = checkedRunSheet(runSheetPath)[0].HeaderText;
    if (!isBareEntryName(design))
        throw DamagedRunSheet(runSheetPath);
    return design;
}

DesignRecords checkedDesign(const fs::path& path)
{
    DesignRecords records;
    try {
        records = readDesignRecords(path);
    } catch (const FileFormatError&) {
        throw UploadFormatError();
    }
    // designItems reads up to index 14, so at least 15 records are needed.
    if (records.size() < 15 || !designRecordTalliesMatch(records))
        throw UploadFormatError();
    // Records 6 and 7 hold the number of first-side and second-side layers. Layer i is stored in
    // record i, so a count may equal the number of records but not exceed it: with 20 records, 20
    // reads indexes 0 to 19 and passes, while 21 or -1 is refused.
    for (const std::size_t countRecord : {6, 7})
        if (records[countRecord].designInt < 0 ||
            static_cast<std::size_t>(records[countRecord].designInt) > records.size())
            throw UploadFormatError();
    return records;
}

// Names as the design gives them, with repeats and "AIR" still in; addDesignMaterials thins them
// out after checkDesignItems has seen them all.
struct DesignItems
{
    std::vector<std::string> media;     // input, substrate, output
    std::vector<std::string> firstSide; // layer materials in layer order
    std::vector<std::string> secondSide;
};

// Must be given records that passed checkedDesign, because nothing is bounds-checked here. One
// record serves several purposes: record 0 carries layer 0 of both sides, and records 12 to 14
// carry the three media besides any layer data.
DesignItems designItems(const DesignRecords& records)
{
    DesignItems items;
    for (std::size_t r = 12; r <= 14; ++r)
        items.media.push_back(materialEntryName(records[r].formulaFS));
    for (std::int32_t i = 0; i < records[6].designInt; ++i)
        items.firstSide.push_back(materialEntryName(records[static_cast<std::size_t>(i)].layerFS.material));
    for (std::int32_t i = 0; i < records[7].designInt; ++i)
        items.secondSide.push_back(materialEntryName(records[static_cast<std::size_t>(i)].layerSS.material));
    return items;
}

// Every medium, then every first-side and second-side material, must be in its library and cover
// the design's wavelengths; the first that does not ends the check.
void checkDesignItems(const DataFolders& folders, const DesignRecords& records, const DesignItems& items)
{
    // The values are passed by position and come from records 2, 5 and 4, in that order, which is
    // not the record order.
    const DesignWavelengths wavelengths{records[2].designParam, records[5].designParam,
                                        records[4].designParam};
    MaterialModel model;
    // The steps build on each other: the name must be bare before it is joined to a folder, the
    // entry must exist before it is loaded, and the range can be compared only once the entry is
    // loaded. "AIR" and "Glass" go through the same steps as other names, although they are not
    // packed later.
    const auto check = [&](const std::string& start, const std::string& name, bool medium) {
        if (!isBareEntryName(name))
            throw UploadFormatError();
        const std::string& folder = medium ? folders.SubstrateFilesFolder : folders.MaterialFilesFolder;
        if (!libraryEntryExists(folder, name))
            throw UploadItemRefused(medium ? missingMediumMessage(start, name)
                                           : missingMaterialMessage(start, name));
        loadLibraryEntry(model, folder, name, medium ? LibraryKind::Substrate : LibraryKind::Material);
        // The shared model is read straight after the load, so the range belongs to the entry just
        // checked.
        if (!rangeCoversDesign(model.MaterialLambdaMin, model.MaterialLambdaMax, wavelengths))
            throw UploadItemRefused(itemOutOfRangeMessage(start, name));
    };
    // The order must match items.media, since the same index picks both. Each text ends with the
    // opening quote that the message functions close after the name.
    const char* mediumStarts[] = {"The Input Medium  ' ", "The Substrate  ' ", "The Output Medium  ' "};
    for (std::size_t m = 0; m < 3; ++m)
        check(mediumStarts[m], items.media[m], true);
    for (const std::string& material : items.firstSide)
        check("The First Side material  ' ", material, false);
    for (const std::string& material : items.secondSide)
        check("The Second Side material  ' ", material, false);
}

// Compares exactly, so names that differ only in case count as different.
bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Packs each material once, first-side ones before those found only on the second side. With first
// side SIO2, AIR, TIO2, SIO2 and second side TIO2, MGF2, the members are SIO2.M2X, TIO2.M2X and
// MGF2.M2X.
void addDesignMaterials(TransferPackage& package, const DataFolders& folders, const DesignItems& items)
{
    std::vector<std::string> firstTaken;
    for (const std::string& m : items.firstSide)
        if (m != "AIR" && !contains(firstTaken, m))
            firstTaken.push_back(m);
    std::vector<std::string> secondTaken;
    for (const std::string& m : items.secondSide)
        if (m != "AIR" && !contains(secondTaken, m) && !contains(items.firstSide, m))
            secondTaken.push_back(m);
    // Library files carry no extension. The one added here exists only in the package, where it
    // tells the kind, and planPackageCopy takes it off again.
    for (const auto* taken : {&firstTaken, &secondTaken})
        for (const std::string& m : *taken)
            package.add(m + ".M2X", sourceBytes(fs::path(folders.MaterialFilesFolder) / m));

    // Media are tracked apart from the layer materials because they come from another folder. A
    // name used as both is packed twice, as .M2X and as .S2X.
    std::vector<std::string> mediaTaken;
    for (const std::string& m : items.media)
        if (m != "AIR" && m != "Glass" && !contains(mediaTaken, m)) {
            mediaTaken.push_back(m);
            package.add(m + ".S2X", sourceBytes(fs::path(folders.SubstrateFilesFolder) / m));
        }
}

// The machine's source materials that have a monitor material file of the same name, sorted.
std::vector<std::string> monitorMaterialsOf(const DataFolders& folders, const std::string& machine)
{
    const std::vector<std::string> sources =
        machineConfigSourceMaterials(readMachineConfigRecords(fs::path(folders.MC_FilesFolder) / machine));
    // The folder is listed once and the names are compared in memory, so a source material without
    // a monitor file simply drops out.
    const std::vector<std::string> files = regularFileNames(folders.DM_MaterialFilesFolder);
    std::vector<std::string> materials;
    for (const std::string& m : sources)
        if (contains(files, m) && !contains(materials, m))
            materials.push_back(m);
    // Case is ignored for the order only; names that differ just in case stay separate and keep
    // their order from the configuration.
    std::stable_sort(materials.begin(), materials.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return materials;
}

// Changes only the bytes a to z, so the result does not depend on the locale and the bytes of
// multi-byte UTF-8 characters stay as they are.
std::string upperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool endsWithJpeg(const std::string& name)
{
    // The size test comes first because size() - 5 would wrap around for a shorter name. It also
    // rejects a bare ".jpeg", which has nothing before the extension.
    return name.size() > 5 && upperAscii(name.substr(name.size() - 5)) == ".JPEG";
}

// Position of "^+^" when it stands after the first character.
std::size_t imageSeparator(const std::string& name)
{
    // Only the first occurrence counts. A name that starts with the separator has no machine part
    // and is treated as having none, even if the separator appears again later.
    const std::size_t at = name.find(kImageMemberSeparator);
    return at != std::string::npos && at > 0 ? at : std::string::npos;
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so a two-byte "é"
// counts as one character.
std::size_t characterCount(const std::string& utf8)
{
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Stricter than the member name check alone, because the parts tested here become a file or folder
// name on their own, where ".." would mean the parent folder.
bool isPlainFileName(const std::string& name)
{
    return !TransferPackage::memberNameProblem(name) && name != "..";
}

} // namespace

// The caller's start brings the opening quote and this adds the closing one: "The Substrate  ' "
// with BK7 gives "The Substrate  ' BK7 '  that was used ...".
std::string missingMediumMessage(const std::string& start, const std::string& name)
{
    return start + name +
           " '  that was used when the file was originally saved does not exist in the substrate "
           "database. Operation canceled.";
}

std::string missingMaterialMessage(const std::string& start, const std::string& name)
{
    return start + name +
           " '  that was used when the file was originally saved does not exist in the material "
           "database. Operation canceled.";
}

std::string itemOutOfRangeMessage(const std::string& start, const std::string& name)
{
    return start + name +
           " '  that was used when the file was originally saved has been modified afterwards, and is "
           "not defined within the wavelength or frequency range specified in the design data. "
           "Operation canceled.";
}

// The helpers throw at the first problem, and the handlers below turn any StratavueError into a
// refusal. Other exception types pass through to the caller.
UploadBuild buildUploadPackage(const DataFolders& folders, const UploadRequest& request)
{
    UploadBuild build;
    const fs::path app(folders.AppFilesFolder);
    const std::string& machine = request.machine;
    const fs::path runSheetPath = app / (request.runSheet + ".rst");
    const auto wanted = [&](PackageContent c) { return contentOf(request.contents, c); };
    try {
        // Both names are checked whatever contents were chosen, and before any file is opened
        // through a path built from them.
        if (!isBareEntryName(request.runSheet) || !isBareEntryName(machine))
            throw UploadFormatError();
        TransferPackage& package = build.package;
        if (wanted(PackageContent::RunSheet))
            package.add(request.runSheet + ".rst", sourceBytes(runSheetPath));
        if (wanted(PackageContent::Design)) {
            // The design comes from the run sheet and not from the request, so the run sheet must
            // be readable and its tallies must match even when it is not itself being sent.
            const std::string design = designNameOf(runSheetPath);
            package.add(design + ".svu", sourceBytes(app / (design + ".svu")));
        }
        if (wanted(PackageContent::MachineConfiguration))
            package.add(machine + ".M1X", sourceBytes(fs::path(folders.MC_FilesFolder) / machine));
        if (wanted(PackageContent::DesignMaterials)) {
            // The name is looked up again because materials can be chosen without the design; the
            // design file is then still read and checked, but not packed.
            const std::string design = designNameOf(runSheetPath);
            const DesignRecords records = checkedDesign(app / (design + ".svu"));
            const DesignItems items = designItems(records);
            checkDesignItems(folders, records, items);
            addDesignMaterials(package, folders, items);
        }
        if (wanted(PackageContent::MonitorConfiguration)) {
            const fs::path monitorFile = fs::path(folders.DMMC_FilesFolder) / (machine + ".ssf");
            std::error_code ec;
            // With the error code this does not throw; a path that cannot be examined counts as
            // absent and leads to the left-out line.
            if (fs::exists(monitorFile, ec))
                package.add(machine + ".ssf", sourceBytes(monitorFile));
            else
                build.leftOut.push_back("Deposition Monitor Machine Configuration: the machine '" + machine +
                                        "' has none yet.");
        }
        if (wanted(PackageContent::MonitorMaterials)) {
            const std::vector<std::string> materials = monitorMaterialsOf(folders, machine);
            if (materials.empty())
                build.leftOut.push_back("Deposition Monitor Materials: none of the machine's source materials "
                                        "has one.");
            for (const std::string& m : materials) {
                package.add(m + ".M3X", sourceBytes(fs::path(folders.DM_MaterialFilesFolder) / m));
                // The notes lie in the folder of the source/sensor files, not beside the monitor
                // material. They are optional, so a material without notes adds no line to
                // leftOut.
                const fs::path notes = fs::path(folders.DMMC_FilesFolder) / (m + ".txt");
                std::error_code ec;
                if (fs::is_regular_file(notes, ec))
                    package.add(m + ".txt", sourceBytes(notes));
            }
        }
        if (wanted(PackageContent::MachineImages)) {
            const fs::path images = fs::path(folders.MachineImagesFolder) / machine;
            const std::vector<std::string> files = regularFileNames(images);
            if (files.empty())
                build.leftOut.push_back("Machine Images: the machine '" + machine + "' has no pictures.");
            // The machine name goes in front because members carry no folders: door.jpg of machine
            // M1 becomes M1^+^door.jpg.
            for (const std::string& file : files)
                package.add(machine + kImageMemberSeparator + file, sourceBytes(images / file));
        }
    } catch (const UploadItemRefused& refused) {
        // This handler must stand before the one for StratavueError, its base class, which would
        // otherwise catch the refusal and leave the information flag unset.
        build.refusal = refused.what();
        build.refusalIsInformation = true;
    } catch (const StratavueError& error) {
        build.refusal = error.what();
    }
    // Members may already have been added when a later kind failed. They are dropped so that a
    // refused build hands back no partial package.
    if (build.refusal) {
        build.package = TransferPackage();
        build.leftOut.clear();
    }
    return build;
}

fs::path uploadPackagePath(const fs::path& location, const std::string& runSheet)
{
    return location / (runSheet + ".ZIP");
}

MemberKind packageMemberKind(const std::string& name)
{
    // ".jpeg" needs its own test ahead of the rest, because the rule below accepts only a dot and
    // three characters.
    if (endsWithJpeg(name))
        return imageSeparator(name) != std::string::npos ? MemberKind::Image : MemberKind::None;
    const std::size_t dot = name.rfind('.');
    // For "a.rst" the size is 5 and the dot is at 1, which leaves the required 4. A name without a
    // dot, or with a longer or shorter extension, has no kind.
    if (dot == std::string::npos || name.size() - dot != 4)
        return MemberKind::None;
    const std::string extension = upperAscii(name.substr(dot));
    static const std::pair<const char*, MemberKind> kinds[] = {
        {".RST", MemberKind::RunSheet},
        {".SVU", MemberKind::Design},
        {".M1X", MemberKind::MachineConfiguration},
        {".M2X", MemberKind::Material},
        {".S2X", MemberKind::Substrate},
        {".SSF", MemberKind::SourceSensor},
        {".M3X", MemberKind::MonitorMaterial},
        {".TXT", MemberKind::MonitorNotes},
    };
    for (const auto& [text, kind] : kinds)
        if (extension == text)
            return kind;
    if (extension == ".JPG")
        return imageSeparator(name) != std::string::npos ? MemberKind::Image : MemberKind::None;
    return MemberKind::None;
}

// Cuts four bytes without looking at them, so it suits only names whose extension is a dot and
// three letters; ".rst" gives an empty name. Pictures, which may end in ".jpeg", are split by
// imageMemberParts instead.
std::string memberBaseName(const std::string& name)
{
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
}

std::pair<std::string, std::string> imageMemberParts(const std::string& name)
{
    const std::size_t at = imageSeparator(name);
    if (at == std::string::npos)
        return {};
    // For "M1^+^door.jpg" the separator is at 2 and is 3 long, so the parts are "M1" and, from 5
    // on, "door.jpg". Any further separator stays in the picture name.
    return {name.substr(0, at), name.substr(at + std::string(kImageMemberSeparator).size())};
}

std::optional<std::string> packageMemberProblem(const std::string& name)
{
    if (auto problem = TransferPackage::memberNameProblem(name))
        return problem;
    const MemberKind kind = packageMemberKind(name);
    const std::string base = memberBaseName(name);
    switch (kind) {
    // A member of no kind needs only the general name check, since planPackageCopy never asks for
    // this kind.
    case MemberKind::None:
        return std::nullopt;
    case MemberKind::Material:
    case MemberKind::Substrate:
    case MemberKind::MonitorMaterial:
        // The limit is in characters, not bytes: twelve "é" take 24 bytes and still pass, while a
        // thirteenth character is refused.
        if (characterCount(base) > 12)
            return "the library entry \"" + name + "\" has a name of more than 12 characters";
        break;
    case MemberKind::Image: {
        // Both parts are tested by themselves, because the picture part becomes a file name in the
        // machine's image folder.
        const auto [machine, picture] = imageMemberParts(name);
        if (!isPlainFileName(machine) || !isPlainFileName(picture))
            return "the picture \"" + name + "\" does not name a machine and a file";
        return std::nullopt;
    }
    default:
        break;
    }
    // Library targets use the base name alone, so it must be a valid name without the extension
    // too. "...M2X" has the base "..", which is refused here.
    if (!isPlainFileName(base))
        return "the member \"" + name + "\" has no name before its extension";
    return std::nullopt;
}

PackageRecognition recognizePackage(const std::vector<std::string>& memberNames)
{
    PackageRecognition r;
    // Each pass walks the whole list, so the order of the passes outranks the order of the
    // members. With "A^+^x.jpg" listed before or after "B.M1X", the machine is A, since pictures
    // are handled last.
    const auto pass = [&](auto&& take) {
        for (const std::string& name : memberNames)
            take(name, packageMemberKind(name));
    };
    const auto tick = [&](PackageContent c) { contentOf(r.contents, c) = true; };
    // Seven passes in the dialog's order, so that the last member of a kind names it.
    pass([&](const std::string& name, MemberKind kind) {
        if (kind == MemberKind::Design) {
            r.design = memberBaseName(name);
            tick(PackageContent::Design);
        }
    });
    pass([&](const std::string& name, MemberKind kind) {
        if (kind == MemberKind::RunSheet) {
            r.runSheet = memberBaseName(name);
            tick(PackageContent::RunSheet);
        }
    });
    pass([&](const std::string& name, MemberKind kind) {
        if (kind == MemberKind::MachineConfiguration) {
            r.machine = memberBaseName(name);
            tick(PackageContent::MachineConfiguration);
        }
    });
    // Either kind is enough, because materials and substrates share one box. Monitor notes tick
    // nothing in any pass; they travel with the monitor materials.
    pass([&](const std::string&, MemberKind kind) {
        if (kind == MemberKind::Material || kind == MemberKind::Substrate)
            tick(PackageContent::DesignMaterials);
    });
    pass([&](const std::string&, MemberKind kind) {
        if (kind == MemberKind::SourceSensor)
            tick(PackageContent::MonitorConfiguration);
    });
    pass([&](const std::string&, MemberKind kind) {
        if (kind == MemberKind::MonitorMaterial)
            tick(PackageContent::MonitorMaterials);
    });
    pass([&](const std::string& name, MemberKind kind) {
        if (kind == MemberKind::Image) {
            r.machine = imageMemberParts(name).first;
            tick(PackageContent::MachineImages);
        }
    });
    return r;
}

// Writes nothing; it only decides which file goes where. The single access to the disk is the test
// for the image folder.
PackageCopyPlan planPackageCopy(const DataFolders& folders, const std::vector<std::string>& scratchFiles,
                                const PackageCopyChoice& choice)
{
    PackageCopyPlan plan;
    const auto chosen = [&](PackageContent c) { return contentOf(choice.copy, c); };
    // Names that packageMemberProblem refuses are skipped without a message, because the list is a
    // folder listing and the targets are built from these names.
    const auto ofKind = [&](MemberKind kind) {
        std::vector<std::string> names;
        for (const std::string& name : scratchFiles)
            if (packageMemberKind(name) == kind && !packageMemberProblem(name))
                names.push_back(name);
        return names;
    };
    // The member of a kind that carries the named run sheet, design or machine (the last listed).
    const auto named = [&](MemberKind kind, const std::string& base, const fs::path& target) {
        // Bases are compared exactly, and the last match wins, as in recognizePackage. Without a
        // match, or with an empty name, no step is added and nothing is reported.
        std::optional<std::string> member;
        for (const std::string& name : ofKind(kind))
            if (memberBaseName(name) == base)
                member = name;
        if (member && !base.empty())
            plan.steps.push_back({*member, target});
    };
    const fs::path app(folders.AppFilesFolder);
    // The target takes the lower-case extension whatever the member has, so "R1.RST" arrives as
    // "R1.rst".
    if (chosen(PackageContent::RunSheet))
        named(MemberKind::RunSheet, choice.runSheet, app / (choice.runSheet + ".rst"));
    if (chosen(PackageContent::Design))
        named(MemberKind::Design, choice.design, app / (choice.design + ".svu"));
    if (chosen(PackageContent::MachineConfiguration))
        named(MemberKind::MachineConfiguration, choice.machine,
              fs::path(folders.MC_FilesFolder) / choice.machine);
    if (chosen(PackageContent::DesignMaterials)) {
        // Every material in the scratch folder is taken, not just those of the chosen design, and
        // is stored without its extension, as the library keeps it.
        for (const std::string& name : ofKind(MemberKind::Material))
            plan.steps.push_back({name, fs::path(folders.MaterialFilesFolder) / memberBaseName(name)});
        for (const std::string& name : ofKind(MemberKind::Substrate))
            plan.steps.push_back({name, fs::path(folders.SubstrateFilesFolder) / memberBaseName(name)});
    }
    if (chosen(PackageContent::MonitorConfiguration))
        for (const std::string& name : ofKind(MemberKind::SourceSensor))
            plan.steps.push_back(
                {name, fs::path(folders.DMMC_FilesFolder) / (memberBaseName(name) + ".ssf")});
    if (chosen(PackageContent::MonitorMaterials)) {
        for (const std::string& name : ofKind(MemberKind::MonitorMaterial))
            plan.steps.push_back({name, fs::path(folders.DM_MaterialFilesFolder) / memberBaseName(name)});
        // Notes keep their full member name, unlike the monitor materials, whose extension is
        // removed.
        for (const std::string& name : ofKind(MemberKind::MonitorNotes))
            plan.steps.push_back({name, fs::path(folders.DMMC_FilesFolder) / name});
    }
    if (chosen(PackageContent::MachineImages)) {
        const fs::path images = fs::path(folders.MachineImagesFolder) / choice.machine;
        std::error_code ec;
        // The name is tested first, so an empty or unsuitable one never leads to a look at the
        // disk. The folder is not created; only the flag is set, and the steps of the other kinds
        // remain in the plan.
        if (choice.machine.empty() || !isPlainFileName(choice.machine) || !fs::is_directory(images, ec))
            plan.imageFolderMissing = true;
        else
            for (const std::string& name : ofKind(MemberKind::Image))
                plan.steps.push_back({name, images / imageMemberParts(name).second});
    }
    return plan;
}

void carryOutPackageCopy(const fs::path& scratchFolder, const PackageCopyPlan& plan)
{
    // Steps run in plan order, so if two share a target, as two pictures of different machines
    // can, the later one remains.
    for (const PackageCopyStep& step : plan.steps) {
        const std::vector<std::uint8_t> bytes =
            readFileBytes(scratchFolder / step.member, kMaxMemberSourceBytes);
        writeFileAtomically(step.target, bytes);
        setReadOnly(step.target, false);
    }
}

std::vector<std::string> scratchFileNames(const fs::path& scratchFolder)
{
    return regularFileNames(scratchFolder);
}

void emptyScratchFolder(const fs::path& scratchFolder)
{
    std::error_code ec;
    fs::create_directories(scratchFolder, ec);
    for (const std::string& name : regularFileNames(scratchFolder)) {
        // The read-only mark is cleared first because some platforms refuse to delete a file that
        // has it.
        setReadOnly(scratchFolder / name, false);
        // With the error code, a file that cannot be removed does not throw, and the loop goes on
        // to the next.
        fs::remove(scratchFolder / name, ec);
    }
}

void unpackToScratch(const TransferPackage& package, const fs::path& scratchFolder)
{
    // All names are checked in a loop of their own before the first write, so a refused package
    // leaves the scratch folder as it was.
    for (const PackageMember& member : package.members())
        if (const auto problem = packageMemberProblem(member.name))
            throw PackageRefused("The package cannot be unpacked: a member would land outside the data folders (" +
                                 *problem + ").");
    std::error_code ec;
    fs::create_directories(scratchFolder, ec);
    // Shorter names first: the temporary file of "x" is "x.tmp", which must not replace a member
    // of that name written before.
    std::vector<const PackageMember*> order;
    for (const PackageMember& member : package.members())
        order.push_back(&member);
    // Members of equal length cannot clash this way, since a temporary name is four characters
    // longer than its target; the stable sort keeps them in package order.
    std::stable_sort(order.begin(), order.end(), [](const PackageMember* a, const PackageMember* b) {
        return a->name.size() < b->name.size();
    });
    for (const PackageMember* member : order)
        writeFileAtomically(scratchFolder / member->name, member->bytes);
}

// The promise about the other files holds because planPackageCopy drops only the pictures when the
// folder is missing.
std::string missingImageFolderMessage(const std::string& machine)
{
    return "The Machine configuration  ' " + machine +
           " 'doesn't exist. Downloaded images cann't be copied to a non-existant Machine Image folder. If "
           "some other files have been checked on the list of downloaded files, they will be copied.";
}
