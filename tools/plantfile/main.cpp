// plantfile dump [--kind=machine|material|sensor] PATH: prints every field of every record, one
// record per block, without checking the tally (the tally check's result is printed last; a
// mismatch, which the program refuses, exits 1).

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/NumberFormat.h"
#include "common/RecordIo.h"
#include "common/SourceSensorFile.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Selects the record layout that dump applies: the record size, the decoder, the fields printed
// and the tally check all follow from this one value. It comes from --kind or, without that
// option, from kindOfPath.
enum class Kind
{
    Machine,
    Material,
    Sensor
};

std::string number(double value)
{
    return formatNumber(value, "General");
}

// The quotes make an empty string and leading or trailing blanks visible in the output. The value
// itself goes in unescaped.
std::string text(const std::string& value)
{
    return "\"" + value + "\"";
}

// Record appears only in the return type and the body, so it cannot be deduced and callers must
// name it; Decode and Print are deduced from the arguments. The decoded records are returned
// because the tally check needs the whole set.
template <typename Record, typename Decode, typename Print>
std::vector<Record> dumpRecords(const std::vector<std::uint8_t>& bytes, std::size_t size, Decode decode,
                                Print print)
{
    std::vector<Record> records;
    const auto pieces = splitRecords(bytes, size);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Decoding comes before the heading is printed, so if it throws, the earlier records have
        // been written out and the failing one leaves no empty block.
        records.push_back(decode(pieces[i]));
        // Records are numbered from 1: the piece at index 0 prints as "record 1".
        std::cout << "record " << i + 1 << "\n";
        print(records.back());
    }
    return records;
}

void field(const char* name, const std::string& value)
{
    std::cout << "  " << name << " = " << value << "\n";
}

int dump(Kind kind, const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    // Each case below must set this from its own tally check; a case that forgets would report a
    // mismatch and return 1.
    bool sound = false;
    switch (kind) {
    case Kind::Machine: {
        const auto records = dumpRecords<TMachineConfigRecord>(
            bytes, kMachineConfigRecordSize, decodeMachineConfigRecord, [](const TMachineConfigRecord& r) {
                field("ItemText", text(r.ItemText));
                field("ItemValue", number(r.ItemValue));
                field("SourceName", text(r.SourceName));
                field("SourceMaterial", text(r.SourceMaterial));
                field("LineColor", std::to_string(r.LineColor));
                field("CrystalToolingFactor", number(r.CrystalToolingFactor));
                field("OpticalToolingFactor", number(r.OpticalToolingFactor));
                field("ChipName", text(r.ChipName));
                field("ChipSubstrate", text(r.ChipSubstrate));
                field("ChipFinish", text(r.ChipFinish));
                field("ChipMeasurement", text(r.ChipMeasurement));
                field("RecordTally", std::to_string(r.RecordTally));
            });
        // The check runs after dumpRecords has printed everything, so a file with a bad tally
        // still shows all its fields.
        sound = machineConfigTallyMatches(records);
        break;
    }
    case Kind::Material: {
        const auto records = dumpRecords<TDMMaterialRecord>(
            bytes, kMonitorMaterialRecordSize, decodeMonitorMaterialRecord, [](const TDMMaterialRecord& r) {
                field("Value", number(r.Value));
                field("ShortText", text(r.ShortText));
                field("LongText", text(r.LongText));
                field("RecordTally", std::to_string(r.RecordTally));
            });
        sound = monitorMaterialTallyMatches(records);
        break;
    }
    case Kind::Sensor: {
        const auto records = dumpRecords<TSourceSensorRecord>(
            bytes, kSourceSensorRecordSize, decodeSourceSensorRecord, [](const TSourceSensorRecord& r) {
                field("SourceNo", std::to_string(r.SourceNo));
                field("CruciblePositions", std::to_string(r.CruciblePositions));
                field("PositionFeedback", std::to_string(r.PositionFeedback));
                field("ControlVoltage", std::to_string(r.ControlVoltage));
                field("SensorSetting", std::to_string(r.SensorSetting));
                field("SensorFeedback", std::to_string(r.SensorFeedback));
                field("SensorShutter", std::to_string(r.SensorShutter));
                field("TimeText", text(r.TimeText));
                field("SourceShutter", std::to_string(r.SourceShutter));
                field("RelayTime", number(r.RelayTime));
                field("OutputFunction", text(r.OutputFunction));
                field("InputFunction", text(r.InputFunction));
                field("RelayFunction", text(r.RelayFunction));
                field("RecordTally", std::to_string(r.RecordTally));
            });
        sound = sourceSensorTallyMatches(records);
        break;
    }
    }
    // The verdict goes to standard output with the records, so a redirected dump keeps it; the
    // refusal goes to standard error.
    std::cout << "tally " << (sound ? "ok" : "mismatch") << "\n";
    // The program refuses a file whose tally does not match: so does the tool's exit status.
    if (!sound)
        std::cerr << path.string() << ": refused (tally mismatch)\n";
    return sound ? 0 : 1;
}

// Guesses the kind from the path alone, without opening the file. The extension is tested first,
// so DEMOMA/a.ssf is a Sensor, DEMOMA/a.dat is a Material and other/a.dat falls through to
// Machine. Both comparisons are case-sensitive.
Kind kindOfPath(const std::filesystem::path& path)
{
    if (path.extension() == ".ssf")
        return Kind::Sensor;
    // A bare file name has an empty parent path. Making it absolute first lets the current
    // directory count, so "a.dat" given from inside DEMOMA is still a Material. Only the immediate
    // folder is looked at.
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    if (folder.filename() == "DEMOMA")
        return Kind::Material;
    return Kind::Machine;
}

// Status 2 keeps a wrong command line apart from status 1, which means a failed read or a tally
// mismatch.
int usage()
{
    std::cerr << "usage: plantfile dump [--kind=machine|material|sensor] PATH\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2 || args[0] != "dump")
        return usage();
    // Stays empty until a --kind option is read; if several are given, the last one wins.
    std::optional<Kind> kind;
    std::string path;
    // Starts after the command word. Options and the path may come in either order, but an unknown
    // "--" argument or a second path ends in the usage message.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--kind=machine")
            kind = Kind::Machine;
        else if (a == "--kind=material")
            kind = Kind::Material;
        else if (a == "--kind=sensor")
            kind = Kind::Sensor;
        else if (a.rfind("--", 0) == 0 || !path.empty())
            return usage();
        else
            path = a;
    }
    // Catches "dump --kind=sensor", which has enough arguments to pass the first test but names no
    // file.
    if (path.empty())
        return usage();
    try {
        // An explicit --kind overrides the guess. The argument of value_or is evaluated either
        // way, so kindOfPath runs even when its result is dropped.
        return dump(kind.value_or(kindOfPath(path)), path);
    } catch (const StratavueError& e) {
        std::cerr << path << ": " << e.what() << "\n";
        return 1;
    }
}
