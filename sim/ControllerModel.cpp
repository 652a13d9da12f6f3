/*
 * Holds the controller's items as text tags and applies the rules a write must pass before its
 * value is stored. A client write is looked up, normalized by its type word, stored through set(),
 * passed on to matching outputs and the onWrite callback, and then saved. publish() and tick()
 * also end in set() but save nothing themselves. set() marks a tag's prepared JSON line as stale,
 * and save() rebuilds the stale lines before it writes the file. load() takes in values only for
 * tags that already exist, which the constructor makes from the catalogue.
 */
#include "ControllerModel.h"

#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "link/OpcCatalogue.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <chrono>
#include <cstdint>

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Counts milliseconds since the epoch from the clock's calendar time; a null clock falls back to
// the system time.
std::int64_t stampMs(const Clock* clock)
{
    using namespace std::chrono;
    return clock ? duration_cast<milliseconds>(clock->dateTime().time_since_epoch()).count() : nowMs();
}

namespace {

constexpr const char* kHeartbeatId = "VCX-20.Counter.COMM-VCX-20";
constexpr const char* kReadMachineId = "VCX-20.Flag.Read Machine";
constexpr const char* kConfigStampId = "VCX-20.String.Last Source/Sensor/OM Config";
constexpr const char* kFlagPrefix = "VCX-20.Flag.";

// The type word of "VCX-20.<type>.<name>".
std::string typeWord(const std::string& id)
{
    // Cuts out what lies between the first two dots: in "VCX-20.Flag.Read Machine" they are at 6
    // and 11, so substr(7, 4) gives "Flag". Later dots belong to the name, and an ID with fewer
    // than two dots has no type word.
    const auto first = id.find('.');
    const auto second = first == std::string::npos ? first : id.find('.', first + 1);
    if (second == std::string::npos)
        return {};
    return id.substr(first + 1, second - first - 1);
}

bool isFlagType(const std::string& type)
{
    return type == "Flag" || type == "Output" || type == "Input";
}

bool isWholeType(const std::string& type)
{
    return type == "Number" || type == "Counter" || type == "Timer";
}

std::string lower(std::string s)
{
    // Changes ASCII letters alone, whatever the locale, which is enough to compare with "true" and
    // "false".
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The function texts of the I/O assignment that a manual flag of group 6 switches.
std::map<std::string, std::string> manualFunctions()
{
    // The key is the flag's name without its prefix, the value the text that an output's function
    // item must hold. The two often differ: flag "Sensor 3 Shutter" switches the function "Xtal 3
    // Shutter". Both spellings must stay exact, since they are compared as they stand.
    std::map<std::string, std::string> m;
    for (int gun = 1; gun <= 3; ++gun) {
        const std::string g = "E-Gun " + std::to_string(gun) + " ";
        m[g + "Power Control"] = g + "Power";
        m[g + "HV ON"] = g + "HV-ON";
        m[g + "HV OFF Enable"] = g + "HV-OFF-E";
        m[g + "Gun ON"] = g + "Gun-ON";
        m[g + "Gun OFF Enable"] = g + "Gun-OFF-E";
        m[g + "Sweep Control"] = g + "Sweep";
    }
    for (int n = 1; n <= 6; ++n) {
        m["User Output " + std::to_string(n)] = "User Output " + std::to_string(n);
        m["Source " + std::to_string(n) + " Shutter"] = "SRC " + std::to_string(n) + " Shutter";
    }
    for (int n = 1; n <= 4; ++n)
        m["Sensor " + std::to_string(n) + " Shutter"] = "Xtal " + std::to_string(n) + " Shutter";
    m["Sensor 1&2 Shutter"] = "Xtal 1&2 Shutter";
    m["Sensor 3&4 Shutter"] = "Xtal 3&4 Shutter";
    m["Pump Down"] = "Pump Down";
    m["System Standby"] = "System Standby";
    m["Ion Gauge On/Off"] = "Ion Gauge";
    m["IAD Power"] = "IAD Power";
    m["Gas 1 On/Off"] = "Gas 1 On/Off";
    m["Gas 2 On/Off"] = "Gas 2 On/Off";
    m["OM Chip Change"] = "OM Actuator";
    return m;
}

} // namespace

ControllerModel::ControllerModel(std::filesystem::path stateFile, const Clock* clock, FileFlush flush)
    : m_stateFile(std::move(stateFile)), m_clock(clock), m_flush(std::move(flush))
{
    const std::int64_t now = stampMs();
    // An ID listed by several groups gets one tag, because emplace() leaves an existing entry as
    // it is. Flags start as "False", strings empty and everything else as "0", so that each value
    // suits its type word from the start.
    for (const auto& group : opcClientDefinition(OpcClientKind::Controller).groups)
        for (const auto& id : group.itemIds) {
            const std::string type = typeWord(id);
            const std::string initial = isFlagType(type) ? "False" : type == "String" ? "" : "0";
            Tag tag;
            tag.value = initial;
            tag.timeStampMs = now;
            m_tags.emplace(id, std::move(tag));
        }
    // The index is filled once the tags are in the map. Pointers to the elements of a std::map
    // stay valid when others are added, so the index needs no repair when tagFor() adds a tag;
    // erasing a tag would need its index entry removed as well.
    m_tagIndex.reserve(m_tags.size());
    for (auto& [id, tag] : m_tags)
        m_tagIndex.emplace(id, &tag);
    // Assigned without set(), so the stale mark has to be set here for save() to write the new
    // value.
    Tag& firmware = tagFor("VCX-20.String.VCX-20 Firmware Version");
    firmware.value = "SIM 1.0";
    firmware.entryStale = true;
}

std::string ControllerModel::serverName() const
{
    return kControllerServerName;
}

ControllerModel::Tag* ControllerModel::tagOf(const std::string& id) const
{
    if (const auto hit = m_tagIndex.find(id); hit != m_tagIndex.end())
        return hit->second;
    return nullptr;
}

ControllerModel::Tag& ControllerModel::tagFor(const std::string& id)
{
    if (Tag* tag = tagOf(id))
        return *tag;
    // A new tag has to enter the index in the same step, or tagOf() would not find it although the
    // map and the state file have it.
    Tag& tag = m_tags[id];
    m_tagIndex.emplace(id, &tag);
    return tag;
}

StoredItem ControllerModel::item(const std::string& id) const
{
    const Tag* tag = tagOf(id);
    // An unknown ID still gets an answer: an empty value of bad quality, stamped with the present
    // time.
    if (tag == nullptr)
        return StoredItem{{}, svlink::Quality::Bad, stampMs()};
    const auto quality = m_badQuality.count(id) ? svlink::Quality::Bad : svlink::Quality::Good;
    return StoredItem{tag->value, quality, tag->timeStampMs};
}

std::optional<std::string> ControllerModel::normalizedValue(const std::string& id, const std::string& text)
{
    const std::string type = typeWord(id);
    if (isFlagType(type)) {
        // Four texts are taken in any case of letters: "TRUE" and "1" both become "True".
        // Something like "yes" gives no value, and write() then refuses it.
        const std::string t = lower(text);
        if (t == "1" || t == "true")
            return std::string("True");
        if (t == "0" || t == "false")
            return std::string("False");
        return std::nullopt;
    }
    if (isWholeType(type)) {
        long long v = 0;
        if (!parseWholeNumber(text, v))
            return std::nullopt;
        // Written back from the parsed number, so that different spellings of one number are
        // stored as one text and set() can tell that nothing changed.
        return std::to_string(v);
    }
    if (type == "Float") {
        double v = 0;
        if (!parseNumber(text, v))
            return std::nullopt;
        return formatNumber(v, "General");
    }
    // Strings, and IDs whose type word is none of the above, take the text unchanged.
    return text;
}

bool ControllerModel::write(const std::string& id, const std::string& value)
{
    if (tagOf(id) == nullptr)
        return false;
    const auto normalized = normalizedValue(id, value);
    if (!normalized)
        return false;
    // The counter goes on from what a client writes: after "41" the next tick() stores "42".
    // Without this the tick would overwrite the written value with the old count.
    if (id == kHeartbeatId) {
        long long v = 0;
        parseWholeNumber(*normalized, v);
        m_heartbeat = v;
    }
    // The read flag latches: once set it stays set until the next configuration stamp arrives.
    if (id == kReadMachineId && *normalized == "False" && tagFor(id).value == "True")
        return true;
    set(id, *normalized);
    // Goes straight to set(), since the latch above sits in write() and would keep the flag at
    // "True". A stamp equal to the last one releases the flag too.
    if (id == kConfigStampId)
        set(kReadMachineId, "False");
    // The outputs follow the flag before onWrite is called, so the callback already finds them
    // switched.
    if (id.rfind(kFlagPrefix, 0) == 0)
        switchManualOutputs(id.substr(std::string(kFlagPrefix).size()), *normalized);
    // Called before the save, so that whatever the callback changes in the tags goes into the same
    // file.
    if (onWrite)
        onWrite(id, *normalized);
    // A heartbeat write does not cause a save of its own; its value reaches the file with the next
    // save that another item causes.
    if (id != kHeartbeatId) {
        try {
            save();
            m_saveError.clear();
        } catch (const StratavueError& e) {
            m_saveError = e.what(); // the value stays; the next change tries again
        }
    }
    return true;
}

void ControllerModel::set(const std::string& id, const std::string& value)
{
    Tag& tag = tagFor(id);
    // Writing the same value again changes neither the time stamp nor the JSON line, so the stamp
    // tells when the value last changed, not when it was last written.
    if (tag.value != value) {
        tag.value = value;
        tag.entryStale = true;
        tag.timeStampMs = stampMs();
    }
}

std::int64_t ControllerModel::stampMs() const
{
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no argument.
    return ::stampMs(m_clock);
}

void ControllerModel::publish(const std::string& id, const std::string& value)
{
    Tag* tag = tagOf(id);
    if (tag == nullptr)
        return;
    // The comparison is with the last published value, not with the tag's present one, which a
    // client or a test may have changed. Say 5 was published and the item then set to 9 and held:
    // publishing 5 again leaves 9, while publishing 6 ends the hold and stores 6.
    const bool unchanged = tag->published == value;
    tag->published = value;
    if (m_held.count(id) != 0) {
        if (unchanged)
            return;
        m_held.erase(id);
    }
    set(id, value);
}

bool ControllerModel::setQuality(const std::string& id, svlink::Quality quality)
{
    if (tagOf(id) == nullptr)
        return false;
    // The value itself is untouched. The ID just enters or leaves the set that item() consults, so
    // the current value shows again with good quality once the ID is taken out.
    if (quality == svlink::Quality::Good)
        m_badQuality.erase(id);
    else
        m_badQuality.insert(id);
    return true;
}

void ControllerModel::switchManualOutputs(const std::string& flagName, const std::string& value)
{
    static const auto functions = manualFunctions();
    const auto it = functions.find(flagName);
    if (it == functions.end())
        return;
    // Each output and relay whose function text equals this one gets the flag's value, so one flag
    // can switch several. With "E-Gun 2 HV-ON" in "VCX-20.String.Out-7", writing "True" to the
    // flag "E-Gun 2 HV ON" sets "VCX-20.Output.OUT 7" to "True".
    const std::string& function = it->second;
    for (int out = 1; out <= 32; ++out)
        if (tagFor("VCX-20.String.Out-" + std::to_string(out)).value == function)
            set("VCX-20.Output.OUT " + std::to_string(out), value);
    for (int rel = 1; rel <= 15; ++rel)
        if (tagFor("VCX-20.String.Relay-" + std::to_string(rel)).value == function)
            set("VCX-20.Output.REL " + std::to_string(rel), value);
}

void ControllerModel::tick()
{
    ++m_heartbeat;
    set(kHeartbeatId, std::to_string(m_heartbeat));
}

std::string ControllerModel::status() const
{
    std::string s = "mode=controller\nheartbeat=" + std::to_string(m_heartbeat) + "\n";
    if (!m_saveError.empty())
        s += "state-file-error=" + m_saveError + "\n";
    if (!m_loadProblem.empty())
        s += "state-file-damaged=" + m_loadProblem + "\n";
    return s;
}

std::optional<std::string> ControllerModel::load()
{
    if (m_stateFile.empty())
        return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::exists(m_stateFile, ec))
        return std::nullopt;
    QFile file(QString::fromStdString(m_stateFile.string()));
    QJsonParseError parse{};
    QJsonObject items;
    std::string problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = "cannot be read (" + file.errorString().toStdString() + ")";
    } else {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
        // Closed before the damaged file is renamed further down, since Windows may refuse to
        // rename a file that is still open.
        file.close();
        if (parse.error != QJsonParseError::NoError)
            problem = "cannot be parsed (" + parse.errorString().toStdString() + " at byte " +
                      std::to_string(parse.offset) + ")";
        else if (!document.isObject() || !document.object().value("items").isObject())
            problem = "holds no item list";
        else {
            // The process state is replaced only after the item list has been found, so a damaged
            // file leaves it as it was. A file without a "process" object gives an empty state,
            // and entries that are not strings are passed over.
            items = document.object().value("items").toObject();
            const QJsonObject process = document.object().value("process").toObject();
            processState.clear();
            for (auto it = process.begin(); it != process.end(); ++it)
                if (it.value().isString())
                    processState[it.key().toStdString()] = it.value().toString().toStdString();
        }
    }
    if (!problem.empty()) {
        // Keep the damaged file for a look, under a name no earlier one took.
        std::filesystem::path kept;
        // The names run ".damaged", ".damaged-2", ".damaged-3" and so on, and the search stops at
        // the first that does not exist.
        for (int n = 1; n < 1000; ++n) {
            kept = m_stateFile;
            kept += n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
            if (!std::filesystem::exists(kept, ec))
                break;
        }
        std::filesystem::rename(m_stateFile, kept, ec);
        if (ec) {
            // The message is put together before the path is cleared, because it quotes the path.
            // An empty path makes save() return at once, which keeps the file that could not be
            // moved from being overwritten.
            m_loadProblem = "state file " + m_stateFile.string() + " " + problem + " and cannot be renamed (" +
                            ec.message() + "); starting from defaults, nothing is saved this run";
            m_stateFile.clear();
        } else {
            m_loadProblem = "state file " + m_stateFile.string() + " " + problem + "; kept as " +
                            kept.string() + ", starting from defaults";
        }
        return m_loadProblem;
    }
    // Only IDs that already have a tag are taken, so entries for other items are dropped at the
    // next save. The file holds no times: a value that differs from the initial one is stamped
    // with the time of loading.
    for (auto it = items.begin(); it != items.end(); ++it) {
        const std::string id = it.key().toStdString();
        if (tagOf(id) == nullptr || !it.value().isString())
            continue;
        // A stored value that does not suit its item (a damaged file) is left at its initial value.
        if (const auto v = normalizedValue(id, it.value().toString().toStdString()))
            set(id, *v);
    }
    // The count is kept apart from its tag, so it has to be taken over here for tick() to go on
    // from the loaded value.
    long long counter = 0;
    if (parseWholeNumber(tagFor(kHeartbeatId).value, counter))
        m_heartbeat = counter;
    return std::nullopt;
}

namespace {

// Whether text is well-formed UTF-8 (what the JSON writer below passes through unchanged).
bool wellFormedUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        // The lead byte tells how many bytes follow and gives the top bits of the code. 0xc0 and
        // 0xc1 could only start overlong forms, and 0xf5 and up would lie past U+10FFFF, so
        // neither range is accepted.
        const auto c = static_cast<unsigned char>(text[i]);
        int more = 0;
        std::uint32_t code = 0;
        if (c < 0x80)
            more = 0, code = c;
        else if (c >= 0xc2 && c < 0xe0)
            more = 1, code = c & 0x1f;
        else if (c >= 0xe0 && c < 0xf0)
            more = 2, code = c & 0x0f;
        else if (c >= 0xf0 && c < 0xf5)
            more = 3, code = c & 0x07;
        else
            return false;
        // The last byte needed is at i + more, so a text cut off inside a character is refused
        // before anything past its end is read.
        if (i + more >= text.size() && more > 0)
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            // Each following byte adds six bits: e2 82 ac gives 0x2, then 0x82, then 0x20ac.
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10ffff)) ||
            (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// A JSON string of well-formed UTF-8 text: quotes, backslashes and control characters escaped.
void appendJsonString(std::string& out, const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        // Read as unsigned, because a plain char may be signed: bytes from 0x80 up would then be
        // negative, fall under 0x20 and be escaped instead of being copied.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// One object of texts, indented as QJsonDocument indents it, keys in their map's order; valueOf
// gives an entry's text.
template <class Map, class ValueOf>
void appendJsonObject(std::string& out, const char* name, const Map& values, ValueOf valueOf)
{
    out += "    \"";
    out += name;
    out += "\": {";
    // Put before each entry, so the first gets a line break alone, later ones a comma as well, and
    // no comma follows the last.
    const char* separator = "\n";
    for (const auto& entry : values) {
        out += separator;
        out += "        ";
        appendJsonString(out, entry.first);
        out += ": ";
        appendJsonString(out, valueOf(entry));
        separator = ",\n";
    }
    out += values.empty() ? "}" : "\n    }";
}

} // namespace

bool ControllerModel::refreshEntries() const
{
    bool allUtf8 = true;
    // The loop goes on after a tag that is not UTF-8, so that every stale line is dealt with and
    // its mark cleared in one pass.
    for (const auto& [id, tag] : m_tags) {
        if (tag.entryStale) {
            tag.entry.clear();
            tag.utf8 = wellFormedUtf8(id) && wellFormedUtf8(tag.value);
            if (tag.utf8) {
                appendJsonString(tag.entry, id);
                tag.entry += ": ";
                appendJsonString(tag.entry, tag.value);
            }
            tag.entryStale = false;
        }
        allUtf8 = allUtf8 && tag.utf8;
    }
    return allUtf8;
}

void ControllerModel::save() const
{
    if (m_stateFile.empty())
        return;
    // Saved after every write: written directly rather than through a JSON document, which would
    // cost more than the rest of the write. Texts that are not UTF-8 take the document's way,
    // which replaces their bad bytes.
    const bool plain =
        refreshEntries() && std::all_of(processState.begin(), processState.end(), [](const auto& entry) {
            return wellFormedUtf8(entry.first) && wellFormedUtf8(entry.second);
        });
    // refreshEntries() stands first in the condition above, so the lines joined here are up to
    // date whenever this branch is taken.
    if (plain) {
        std::string text;
        text.reserve(m_savedText.size() + 256);
        text += "{\n    \"items\": {";
        const char* separator = "\n";
        for (const auto& [id, tag] : m_tags) {
            text += separator;
            text += "        ";
            text += tag.entry;
            separator = ",\n";
        }
        text += m_tags.empty() ? "}" : "\n    }";
        if (!processState.empty()) {
            text += ",\n";
            appendJsonObject(text, "process", processState,
                             [](const auto& entry) -> const std::string& { return entry.second; });
        }
        text += "\n}\n";
        std::error_code ec;
        // The size check makes a file that was deleted or cut short in the meantime be written
        // again, even though the text has not changed. The content is not read back, so a change
        // that keeps the size goes unnoticed.
        if (text == m_savedText && std::filesystem::file_size(m_stateFile, ec) == text.size() && !ec)
            return;
        // Forgotten before the write and set again after it: should the write throw, the next save
        // must not take the old text for what the file holds.
        m_savedText.clear();
        writeFileAtomically(m_stateFile,
                            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                            m_flush);
        m_savedText = std::move(text);
        return;
    }
    // This way does not record its text, so the next plain save is sure to write.
    m_savedText.clear();
    QJsonObject items;
    for (const auto& [id, tag] : m_tags)
        items.insert(QString::fromStdString(id), QString::fromStdString(tag.value));
    QJsonObject root;
    root.insert("items", items);
    if (!processState.empty()) {
        QJsonObject process;
        for (const auto& [key, value] : processState)
            process.insert(QString::fromStdString(key), QString::fromStdString(value));
        root.insert("process", process);
    }
    const QByteArray bytes = QJsonDocument(root).toJson();
    writeFileAtomically(
        m_stateFile, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                   static_cast<std::size_t>(bytes.size())),
        m_flush);
}
