#pragma once

#include "ItemStore.h"

#include "common/FileIo.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

class Clock;

// The process controller as the monitor sees it: one tag per item ID of the controller client's
// groups (a tag that several groups list is one variable), the heartbeat counter, value rules by
// type word, the latching read flag, and the manual flags that switch the outputs and relays
// whose uploaded function matches. The configuration survives a restart in a state file.
class ControllerModel : public ItemStore
{
public:
    // stateFile empty: nothing is kept across restarts. The items' time stamps come from the
    // clock's calendar time when one is given, else from the system clock. flush flushes each save
    // of the state file.
    explicit ControllerModel(std::filesystem::path stateFile = {}, const Clock* clock = nullptr,
                             FileFlush flush = flushFileToDisk);
    // The index below points into the tags.
    ControllerModel(const ControllerModel&) = delete;
    ControllerModel& operator=(const ControllerModel&) = delete;

    std::string serverName() const override;
    StoredItem item(const std::string& id) const override;
    bool write(const std::string& id, const std::string& value) override;
    std::string status() const override;

    // One heartbeat: the controller's counter rises by one.
    void tick();
    std::int64_t heartbeat() const { return m_heartbeat; }

    // Reads the state file (missing: nothing changes) and writes it through the atomic save.
    // A state file that cannot be read or parsed is renamed beside itself and the model starts
    // from its initial values; load() then returns what happened (also in the status). When the
    // renaming fails the file is left alone and nothing is saved this run. save() throws FileIoError.
    std::optional<std::string> load();
    void save() const;

    // Sets an item the controller itself publishes (measurements, states); not saved by itself.
    // An item held by holdUntilChanged() keeps its value until the published value changes.
    void publish(const std::string& id, const std::string& value);
    // Keeps a value set through the control line against the controller's next publishing of the
    // same reading, so that a test can put in a pressure or a flag the process would overwrite.
    void holdUntilChanged(const std::string& id) { m_held.insert(id); }
    // Serves the item with the quality byte (Good restores it); false for an unknown ID.
    bool setQuality(const std::string& id, svlink::Quality quality);

    // Called after each accepted client write with the ID and the stored value, before the save.
    std::function<void(const std::string& id, const std::string& value)> onWrite;
    // The running process's own state, kept in the state file beside the items.
    std::map<std::string, std::string> processState;

    // The value a written text takes for an item of the ID's type word, or empty when the text
    // does not suit it: flags read "True"/"False", whole numbers and reals as decimal text.
    static std::optional<std::string> normalizedValue(const std::string& id, const std::string& text);

private:
    struct Tag
    {
        std::string value;
        std::int64_t timeStampMs = 0;
        // The tag's line of the state file ("id": "value" in JSON), made again at the next save
        // after the value changed: the file is saved after every write, and most tags keep their
        // value between two saves.
        mutable std::string entry;
        mutable bool entryStale = true;
        mutable bool utf8 = true; // the ID and the value are well-formed UTF-8
        std::string published;    // the last value publish() was given
    };
    // The tag of an ID, or null when there is none. The item server reads every item of a group on
    // each of its ticks, so tags are found through a hash index rather than the ordered map.
    Tag* tagOf(const std::string& id) const;
    // The tag of an ID, made (empty) when there is none.
    Tag& tagFor(const std::string& id);
    void set(const std::string& id, const std::string& value);
    std::int64_t stampMs() const;
    void switchManualOutputs(const std::string& flagName, const std::string& value);

    std::filesystem::path m_stateFile;
    const Clock* m_clock = nullptr;
    FileFlush m_flush;
    // Brings every stale entry up to date; whether all tags are UTF-8.
    bool refreshEntries() const;
    // The text of the last save: a save that would write the same text to the same file again
    // leaves it as it is.
    mutable std::string m_savedText;
    // In ID order, as the state file lists them.
    std::map<std::string, Tag> m_tags;
    std::unordered_map<std::string, Tag*> m_tagIndex;
    std::set<std::string> m_badQuality;
    std::set<std::string> m_held;
    std::int64_t m_heartbeat = 0;
    std::string m_saveError;
    std::string m_loadProblem;
};
