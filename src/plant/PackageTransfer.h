#pragma once

#include "common/DataFolders.h"
#include "common/TransferPackage.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What goes into a transfer package and where its members go on arrival. A package carries one
// run sheet with its design, machine configuration, design materials and media, the monitor's
// source/sensor file, monitor materials with their notes, and the machine's pictures; members
// carry bare names and their extension tells the kind:
//   <run sheet>.rst, <design>.svu, <machine>.M1X, <material>.M2X, <medium>.S2X, <machine>.ssf,
//   <monitor material>.M3X, <monitor material>.txt, <machine>^+^<picture file>.

// The seven kinds of content, in the order of the dialogs' boxes.
enum class PackageContent
{
    RunSheet,
    Design,
    MachineConfiguration,
    DesignMaterials,
    MonitorConfiguration,
    MonitorMaterials,
    MachineImages,
};
inline constexpr std::size_t kPackageContentCount = 7;
using PackageContents = std::array<bool, kPackageContentCount>;

// The caption of each kind of content, in the order of PackageContent, as the transfer dialogs list them.
inline constexpr std::array<const char*, kPackageContentCount> kPackageContentCaptions = {
    "Run Sheet",
    "Design",
    "Machine Configuration",
    "Design Materials and Substrates",
    "Deposition Monitor Machine Configuration",
    "Deposition Monitor Materials",
    "Machine Images",
};

inline bool& contentOf(PackageContents& contents, PackageContent c)
{
    return contents[static_cast<std::size_t>(c)];
}
inline bool contentOf(const PackageContents& contents, PackageContent c)
{
    return contents[static_cast<std::size_t>(c)];
}

// Separates the machine name from the picture's file name in an image member.
inline constexpr const char* kImageMemberSeparator = "^+^";

// --- upload ----------------------------------------------------------------------------------

struct UploadRequest
{
    std::string machine;  // a machine configuration file of the machine folder
    std::string runSheet; // a run sheet name without ".rst"
    PackageContents contents{};
};

struct UploadBuild
{
    TransferPackage package;
    // Why no package may be written; shown as an error box, or as an information box for a
    // design medium or material that is missing or does not cover the design.
    std::optional<std::string> refusal;
    bool refusalIsInformation = false;
    // One line per chosen kind that had nothing to send and was left out of the package.
    std::vector<std::string> leftOut;
};

// Collects the members of the chosen contents in the upload's order: run sheet; design named in
// the run sheet's record 1 (the run sheet's tallies checked); machine configuration; the design's
// materials and media after the run sheet's and design's tallies and every medium and layer
// material were checked against the library and the design's wavelengths (each material once,
// none "AIR", media neither "AIR" nor "Glass"); the source/sensor file; the machine's monitor
// materials (its source materials with a monitor material file) with their notes where present;
// every file of the machine's image folder. A kind with nothing to send (no source/sensor file, no
// monitor material, no picture) is left out with a line in `leftOut`; any other failure ends the
// build with its message.
UploadBuild buildUploadPackage(const DataFolders& folders, const UploadRequest& request);

// <location>/<run sheet>.ZIP
std::filesystem::path uploadPackagePath(const std::filesystem::path& location, const std::string& runSheet);

// The medium and material messages of the upload (name set between the fragments).
std::string missingMediumMessage(const std::string& start, const std::string& name);
std::string missingMaterialMessage(const std::string& start, const std::string& name);
std::string itemOutOfRangeMessage(const std::string& start, const std::string& name);

// --- download --------------------------------------------------------------------------------

enum class MemberKind
{
    None, // never copied
    RunSheet,
    Design,
    MachineConfiguration,
    Material,
    Substrate,
    SourceSensor,
    MonitorMaterial,
    MonitorNotes,
    Image, // a picture whose name holds "^+^" after its first character
};

// The kind by the three letters after the last dot, in any case (".rst", ".SVU", ...). An image
// member ends in ".jpg" or ".jpeg" (any case) and holds "^+^" after its first character; the
// program saves its pictures as ".jpeg", so both are taken.
MemberKind packageMemberKind(const std::string& name);
// The member name without its last four characters (its extension).
std::string memberBaseName(const std::string& name);
// Machine name and picture file name of an image member.
std::pair<std::string, std::string> imageMemberParts(const std::string& name);

// Why the member cannot be unpacked and copied under its name, or nothing: an unsafe name, a
// library entry name (.M2X, .S2X, .M3X) longer than 12 characters or empty, an empty base name,
// or an image member whose machine or picture name is not a plain file name.
std::optional<std::string> packageMemberProblem(const std::string& name);

// What a package holds, as the download shows it: names of the run sheet, design and machine
// (when several members name one, the last listed wins; an image member names the machine too)
// and the kinds present.
struct PackageRecognition
{
    std::string runSheet;
    std::string design;
    std::string machine;
    PackageContents contents{};
};
PackageRecognition recognizePackage(const std::vector<std::string>& memberNames);

struct PackageCopyChoice
{
    PackageContents copy{};
    std::string runSheet;
    std::string design;
    std::string machine;
};

struct PackageCopyStep
{
    std::string member; // file name in the scratch folder
    std::filesystem::path target;
};

struct PackageCopyPlan
{
    std::vector<PackageCopyStep> steps;
    // Images were chosen but the machine has no image folder: none is copied.
    bool imageFolderMissing = false;
};

// Targets of the chosen members among the scratch folder's files, in the copy's order: run
// sheet, design, machine configuration, materials then media, source/sensor files, monitor
// materials then their notes, images into the machine's image folder when it exists.
PackageCopyPlan planPackageCopy(const DataFolders& folders, const std::vector<std::string>& scratchFiles,
                                const PackageCopyChoice& choice);

// Copies each member byte for byte: the member is read first, then written through a temporary
// file renamed over the target, so a target is replaced only by a member that was read whole. A
// read-only target is replaced all the same and the copy is writable. Throws FileIoError at the
// first failure (copies before it stay).
void carryOutPackageCopy(const std::filesystem::path& scratchFolder, const PackageCopyPlan& plan);

// The regular files of the scratch folder, sorted.
std::vector<std::string> scratchFileNames(const std::filesystem::path& scratchFolder);
// Makes every file of the scratch folder writable and deletes it; the folder is created when missing.
void emptyScratchFolder(const std::filesystem::path& scratchFolder);
// Checks every member name (packageMemberProblem, throws PackageRefused), then writes the members
// into the scratch folder.
void unpackToScratch(const TransferPackage& package, const std::filesystem::path& scratchFolder);

// The messages of the download.
std::string missingImageFolderMessage(const std::string& machine);
