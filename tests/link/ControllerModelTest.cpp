/*
 * Drives two stores of text items, ControllerModel and CompanionStore, by writing values under an
 * id and reading them back through item(). Controller ids come mostly from the catalogue as group
 * and index pairs, so the expectations depend on the catalogue's order. The state file tests write
 * through one model and call load() on a second one with the same path, so whatever the second
 * shows has passed through the file.
 */
#include "CompanionStore.h"
#include "ControllerModel.h"

#include "link/OpcCatalogue.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

const std::string& controllerId(int group, int index)
{
    // The cast turns a negative index into a very large one, which at() rejects just like an index
    // past the group's end. The returned reference points into the catalogue's own list.
    return opcGroupItems(OpcClientKind::Controller, group).at(static_cast<std::size_t>(index));
}

struct ValueCase
{
    const char* id;
    const char* written;
    const char* stored; // nullptr: refused
};

TEST(ControllerModel, ValuesFollowTheirTypeWord)
{
    // Flags take "1", "0" and the words, and are stored as "True" or "False". Numbers are written
    // back in their own form, so "2.50" reads "2.5", and a decimal comma is refused. Strings keep
    // their outer blanks.
    const ValueCase cases[] = {
        {"VCX-20.Flag.Process Start", "1", "True"},    {"VCX-20.Flag.Process Start", "0", "False"},
        {"VCX-20.Flag.Process Start", "True", "True"}, {"VCX-20.Flag.Process Start", "false", "False"},
        {"VCX-20.Flag.Process Start", "2", nullptr},   {"VCX-20.Flag.Process Start", "", nullptr},
        {"VCX-20.Output.REL 3", "1", "True"},          {"VCX-20.Number.Layer Number", "12", "12"},
        {"VCX-20.Number.Layer Number", "-3", "-3"},    {"VCX-20.Number.Layer Number", "1.5", nullptr},
        {"VCX-20.Float.Density", "2.50", "2.5"},       {"VCX-20.Float.Density", "1,5", nullptr},
        {"VCX-20.Float.Density", "nan", nullptr},      {"VCX-20.String.Layer Material", " TiO2 ", " TiO2 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " := " + c.written);
        // A new model for each case keeps a value accepted earlier from passing for the result of
        // this one.
        ControllerModel model;
        // Read before the write, because a refused write must leave this value standing.
        const std::string before = model.item(c.id).value;
        EXPECT_EQ(model.write(c.id, c.written), c.stored != nullptr);
        EXPECT_EQ(model.item(c.id).value, c.stored ? std::string(c.stored) : before);
    }
}

TEST(ControllerModel, StartsAtZeroAndKnowsOnlyItsItems)
{
    ControllerModel model;
    EXPECT_EQ(model.item(controllerId(0, 41)).value, "False");
    EXPECT_EQ(model.item(controllerId(0, 5)).value, "0");
    EXPECT_EQ(model.item(controllerId(3, 5)).value, "0");
    EXPECT_EQ(model.item("VCX-20.Flag.No Such Flag").quality, svlink::Quality::Bad);
    // Ids are case-sensitive: the lower-case form of an existing flag is as unknown as an invented
    // name, and both answer with Bad quality.
    EXPECT_EQ(model.item("vcx-20.flag.process start").quality, svlink::Quality::Bad);
    EXPECT_FALSE(model.write("VCX-20.Flag.No Such Flag", "1"));
    model.tick();
    model.tick();
    // This item counts ticks, so it goes from "0" to "2" after the two calls above.
    EXPECT_EQ(model.item(controllerId(0, 5)).value, "2");
}

TEST(ControllerModel, AnIdInSeveralGroupsIsOneVariable)
{
    // Each entry holds two group and index pairs that must lead to the same variable: the value is
    // written through the first and read through the second.
    const std::pair<std::pair<int, int>, std::pair<int, int>> shared[] = {
        {{1, 64}, {0, 3}}, {{2, 49}, {0, 4}}, {{1, 63}, {0, 1}},
        {{2, 48}, {0, 1}}, {{0, 44}, {3, 3}}, {{3, 9}, {6, 3}},
    };
    for (const auto& [a, b] : shared) {
        // Group 0 index 1 appears in two entries. With one model for all of them, the "x1" left
        // there by the first would let the second pass even if its ids were separate variables.
        ControllerModel model;
        // A flag takes only boolean text, so it gets "True", which reads back unchanged; the other
        // items get free text.
        const std::string value =
            controllerId(a.first, a.second).find(".Flag.") != std::string::npos ? "True" : "x1";
        ASSERT_TRUE(model.write(controllerId(a.first, a.second), value));
        EXPECT_EQ(model.item(controllerId(b.first, b.second)).value, value)
            << "g" << a.first << "/" << a.second << " and g" << b.first << "/" << b.second;
    }
}

TEST(ControllerModel, ManualFlagsSwitchTheAssignedOutputsAndRelays)
{
    ControllerModel model;
    // Writing a function's name to an assignment item ties that relay or output to the function's
    // manual flag. With "SRC 2 Shutter" on relay 3, setting the flag "Source 2 Shutter" turns REL
    // 3 to "True", and clearing it turns REL 3 back.
    ASSERT_TRUE(model.write(controllerId(1, 50), "SRC 2 Shutter")); // relay 3
    ASSERT_TRUE(model.write(controllerId(1, 4), "Gas 1 On/Off"));   // output 5
    ASSERT_TRUE(model.write(controllerId(1, 49), "SRC 1 Shutter")); // relay 2
    ASSERT_TRUE(model.write("VCX-20.Flag.Source 2 Shutter", "1"));
    EXPECT_EQ(model.item(controllerId(0, 104)).value, "True");  // REL 3
    EXPECT_EQ(model.item(controllerId(0, 103)).value, "False"); // REL 2 stays
    ASSERT_TRUE(model.write("VCX-20.Flag.Gas 1 On/Off", "True"));
    EXPECT_EQ(model.item(controllerId(0, 58)).value, "True"); // OUT 5
    ASSERT_TRUE(model.write("VCX-20.Flag.Source 2 Shutter", "0"));
    EXPECT_EQ(model.item(controllerId(0, 104)).value, "False");
}

TEST(ControllerModel, ReadMachineLatchesUntilTheNextConfigurationStamp)
{
    ControllerModel model;
    const std::string& readFlag = controllerId(2, 50);
    ASSERT_TRUE(model.write(readFlag, "1"));
    // The "0" is accepted, so write() returns true, yet the flag stays "True"; a true result
    // therefore does not prove that the value changed.
    ASSERT_TRUE(model.write(readFlag, "0"));
    EXPECT_EQ(model.item(readFlag).value, "True");
    // Writing the stamp is what clears the latch, without a further write to the flag itself.
    ASSERT_TRUE(model.write(controllerId(2, 49), "12.12.2026 18:00:00"));
    EXPECT_EQ(model.item(readFlag).value, "False");
}

TEST(ControllerModel, StateFileKeepsTheConfiguration)
{
    TempFolder folder("ctlstate");
    const auto file = folder / "controller-state.json";
    {
        // The first model goes out of scope before the second one loads, and save() is not called:
        // the writes alone have to bring the values into the file.
        ControllerModel model(file);
        model.tick();
        ASSERT_TRUE(model.write(controllerId(1, 64), "12.12.2026 17:01:02"));
        ASSERT_TRUE(model.write(controllerId(1, 50), "SRC 2 Shutter"));
        ASSERT_TRUE(model.write(controllerId(6, 59), "1"));
    }
    ControllerModel again(file);
    again.load();
    // Written as group 1 index 64 and read as group 0 index 3, which are the same variable.
    EXPECT_EQ(again.item(controllerId(0, 3)).value, "12.12.2026 17:01:02");
    EXPECT_EQ(again.item(controllerId(1, 50)).value, "SRC 2 Shutter");
    EXPECT_EQ(again.item(controllerId(6, 59)).value, "True");

    // A value that does not suit its item leaves that item at its initial value.
    auto writeState = [&](const char* text) {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fputs(text, f);
        std::fclose(f);
    };
    writeState("{\"items\": {\"VCX-20.Flag.Process Start\": \"maybe\"}}");
    ControllerModel unsuitable(file);
    // load() returns a problem text only when it has something to report; an unsuitable value for
    // one item does not count as such.
    EXPECT_FALSE(unsuitable.load().has_value());
    EXPECT_EQ(unsuitable.item(controllerId(6, 59)).value, "False");

    // A file that cannot be parsed is renamed beside, never overwritten, and reported.
    const char* cutShort = "{\"items\": {\"VCX-20.Flag.Process Start\": \"True\"";
    // The second round finds the first damaged copy still in place, so its own copy has to take
    // the "-2" name.
    for (const char* kept : {"controller-state.json.damaged", "controller-state.json.damaged-2"}) {
        writeState(cutShort);
        ControllerModel damaged(file);
        const auto problem = damaged.load();
        ASSERT_TRUE(problem.has_value()) << kept;
        EXPECT_NE(problem->find(kept), std::string::npos) << *problem;
        EXPECT_NE(damaged.status().find("state-file-damaged="), std::string::npos);
        EXPECT_EQ(damaged.item(controllerId(6, 59)).value, "False");
        // The damaged file has been moved away, so nothing is left under the state file's name
        // until the next save.
        EXPECT_FALSE(std::filesystem::exists(file));
        std::ifstream in(folder / kept, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), cutShort) << kept;
    }
}

// The state file is JSON however the texts read: quotes, backslashes, control characters and
// UTF-8 come back as written; bytes that are not UTF-8 come back replaced, as a JSON document
// replaces them, and the file stays readable.
TEST(ControllerModel, StateFileKeepsAnyText)
{
    TempFolder folder("ctltexts");
    const auto file = folder / "controller-state.json";
    // Each row holds the text written and the text expected back. In the last one \xc4 opens a
    // two-byte sequence that never ends, so it returns as \xef\xbf\xbd, the UTF-8 form of the
    // replacement character U+FFFD.
    const std::string texts[][2] = {{"Run \"A\" \\ 1\t2", "Run \"A\" \\ 1\t2"},
                                    {"line\nbreak\x01\x1f end", "line\nbreak\x01\x1f end"},
                                    {"Schicht \xc3\x84 \xe2\x82\xac", "Schicht \xc3\x84 \xe2\x82\xac"},
                                    {"cut \xc4", "cut \xef\xbf\xbd"}};
    for (const auto& [written, kept] : texts) {
        {
            ControllerModel model(file);
            // Set before the item write, so that the save made by that write includes this entry
            // too.
            model.processState["layer"] = written;
            ASSERT_TRUE(model.write(controllerId(1, 50), written));
        }
        ControllerModel again(file);
        ASSERT_FALSE(again.load().has_value()) << written;
        EXPECT_EQ(again.item(controllerId(1, 50)).value, kept);
        EXPECT_EQ(again.processState["layer"], kept);
    }
}

// A write that leaves the saved state as it was does not replace the file; a file gone since is
// written again, and a changed value is saved.
TEST(ControllerModel, StateFileReplacedOnlyWhenItsTextChanges)
{
    TempFolder folder("ctlsame");
    const auto file = folder / "controller-state.json";
    // A file put in place of the old one has its own inode number, so an unchanged number shows
    // that no replacement took place. A missing file gives 0.
    const auto inode = [&] {
        struct stat st
        {
        };
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    ControllerModel model(file);
    ASSERT_TRUE(model.write(controllerId(1, 50), "SRC 2 Shutter"));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t{0});
    ASSERT_TRUE(model.write(controllerId(1, 50), "SRC 2 Shutter"));
    EXPECT_EQ(inode(), first);
    std::filesystem::remove(file);
    // The text is the same as at the last save, so comparing texts alone would skip this write;
    // the missing file has to be noticed as well.
    ASSERT_TRUE(model.write(controllerId(1, 50), "SRC 2 Shutter"));
    EXPECT_NE(inode(), ino_t{0});
    ASSERT_TRUE(model.write(controllerId(1, 50), "SRC 3 Shutter"));
    // The last change is checked by its content, since a file system may hand out a freed inode
    // number again.
    ControllerModel again(file);
    again.load();
    EXPECT_EQ(again.item(controllerId(1, 50)).value, "SRC 3 Shutter");
}

// The state file is the text a JSON document writes for the same items, after every write: also
// when a value went from text that is not UTF-8 (saved the document's way) back to UTF-8, and when
// a value comes back to one it had before.
TEST(ControllerModel, StateFileFollowsEveryWriteAsTheJsonDocumentWritesIt)
{
    TempFolder folder("ctljson");
    const auto file = folder / "controller-state.json";
    ControllerModel model(file);
    model.processState["layer"] = "3";
    const std::string id = controllerId(1, 50);
    for (const std::string& value : {"SRC 2 Shutter", "cut \xc4", "Run \"A\"\t1", "SRC 2 Shutter"}) {
        ASSERT_TRUE(model.write(id, value));
        ASSERT_TRUE(model.write(controllerId(6, 59), value.size() % 2 ? "1" : "0"));
        // Read while the model is still alive, so the write itself must have finished the save.
        std::ifstream in(file, std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        const QByteArray bytes = QByteArray::fromStdString(text);
        // Parsing the file and writing it again must give the same bytes, which fixes the
        // indentation, key order and escapes as well as the values. Text that does not parse gives
        // an empty document and so fails the comparison.
        EXPECT_EQ(QJsonDocument::fromJson(bytes).toJson().toStdString(), text) << value;
        ControllerModel again(file);
        ASSERT_FALSE(again.load().has_value()) << value;
        // The cut text is saved with a replacement character and cannot come back as written.
        if (value != "cut \xc4")
            EXPECT_EQ(again.item(id).value, value);
        EXPECT_EQ(again.item(controllerId(6, 59)).value, value.size() % 2 ? "True" : "False") << value;
    }
}

TEST(CompanionStore, KeepsTextsAsWrittenUnderTwoPartIds)
{
    CompanionStore store;
    EXPECT_TRUE(store.write("Flag.REM-CL-STOP", "1"));
    // Unlike the controller's flags, this one keeps "1" as it was written instead of turning it
    // into "True".
    EXPECT_EQ(store.item("Flag.REM-CL-STOP").value, "1");
    EXPECT_TRUE(store.write("String.Remote State", " Running \t"));
    EXPECT_EQ(store.item("String.Remote State").value, " Running \t");
    // An item that has not been written yet still has Good quality, as long as its id is well
    // formed.
    EXPECT_EQ(store.item("Boolean.srvVCX20win").quality, svlink::Quality::Good);
    // Refused in turn: no type word, an empty name, an unknown type word, and a controller id,
    // whose first part is not a type word.
    for (const char* bad : {"REM-CL-STOP", "Flag.", "Bool.x", "VCX-20.Flag.Process Start"}) {
        EXPECT_FALSE(store.write(bad, "1")) << bad;
        EXPECT_EQ(store.item(bad).quality, svlink::Quality::Bad) << bad;
    }
    EXPECT_TRUE(store.write("Boolean.srvVCX20win", "2"));
    // Writing "2" to the Boolean item above is what makes the store report the controller link as
    // down.
    EXPECT_TRUE(store.controllerLinkDown());
}

} // namespace
