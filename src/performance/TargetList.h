#pragma once

#include "common/TableDatabase.h"
#include "common/TargetFunction.h"
#include "core/vurazo/OptimizerModel.h"

#include <optional>
#include <string>
#include <vector>

// The Target Function list of the optimization windows: one program-wide list, reached through
// targetList(). Entries are kept 0-based here; entry i is Target Function i + 1 of the tables.

inline constexpr int kMaxTargetCount = 1002;

struct TargetEntry
{
    double lambda = 0.0;   // nm
    double angle = 0.0;    // deg
    std::string typeText;  // "R [%]" or "T [%]"
    int type = 0;          // 0 R, 1 T
    std::string polarText; // "Ave", "S" or "P"
    int polar = 0;         // 0 Ave, 1 S, 2 P
    double target = 0.0;   // percent
    double tolerance = 0.0;
    double weight = 0.0;

    // Equal in all seven values (wavelength, angle, type, polarization, target, tolerance, weight).
    bool sameTarget(const TargetEntry& other) const;
    friend bool operator==(const TargetEntry&, const TargetEntry&) = default;
};

// Rounds to the given number of decimals, ties to the even neighbour.
double roundTiesToEven(double value, int decimals);

int targetTypeCode(const std::string& typeText);   // "R [%]" 0, anything else 1
int targetPolarCode(const std::string& polarText); // "Ave" 0, "S" 1, "P" 2 (anything else 0)

// The generator controls.
struct TargetGenerator
{
    double lambdaMin = 400.0;
    double lambdaMax = 700.0;
    int lambdaIntervals = 15;
    double angleMin = 0.0;
    double angleMax = 0.0;
    int angleIntervals = 0;
    std::string typeCaption = "Refle. [%]"; // or "Trans. [%]"
    std::string polarCaption = "Average";   // "S - Pol", "P - Pol"
    double target = 0.0;
    double tolerance = 0.0;
    double weight = 1.0;
};

// Generator edit rules on leaving an edit (the same three for wavelengths and angles).
void leaveGeneratorMinimum(double& minimum, double& maximum, int& intervals);
void leaveGeneratorMaximum(double& minimum, double& maximum, int& intervals);
void leaveGeneratorIntervals(double minimum, double maximum, int& intervals);
// Next caption of the type button and of the polarization button; the polarization caption returns
// to "Average" when both angles are 0.
std::string nextTypeCaption(const std::string& caption);
std::string nextPolarCaption(const std::string& caption, double angleMin, double angleMax);

// The outcome of Insert or Replace: whether the list changed, the duplicates dropped and the
// message to show ("" for none). A warning is shown with the warning icon, information otherwise.
struct TargetEditOutcome
{
    bool accepted = false;
    int added = 0;
    int duplicates = 0;
    std::string warning;
    std::string information;
};

// A marker point of the chart: series 31 (S, red), 32 (P, blue) or 33 (Ave, black).
struct TargetMarker
{
    int series = 33;
    double x = 0.0;
    double y = 0.0;
    unsigned colour = 0; // BGR value: 255 red, 0xFF0000 blue, 0 black
    friend bool operator==(const TargetMarker&, const TargetMarker&) = default;
};

inline constexpr const char* kOptDataTable = "OptData";
std::string windowTargetTableName(int windowNumber); // "OPTtbl<N>"
// An optimization window's own table: the first N whose OPTtbl<N> is not in the database. The table
// is created empty at once, so a second window opened before the first one parks its list does not
// take the same name. Throws FileIoError when the database cannot be written.
int claimWindowTargetTable();
// The Optimize command's preparation: creates an empty OptData when the database lacks it. False
// when the table database is not registered or cannot be opened or written.
bool ensureOptDataTable();
// The nine fields less the unused algorithm field: Key_Field, Lambda_nm, Incid_Angle, FuncType,
// Polariz, Target, Tolerance, Weight.
const std::vector<TableField>& targetTableFields();

std::string tooManyTargetsMessage();
std::string duplicatesDeletedMessage(int count); // "" for 0
std::string oneDuplicateDeletedMessage(double lambda);

// Target grid columns: 0 wavelength, 1 angle, 2 type, 3 polarization, 4 target, 5 tolerance,
// 6 weight. The refusal text for a typed value outside its column's range, "" when it is accepted
// (the type and polarization columns take no typed value).
std::string targetFieldRangeMessage(int column, double value);

// A grid row edit: each typed cell, std::nullopt for a cell left empty (it takes back its old value).
struct TargetRowEdit
{
    std::optional<double> lambda, angle, target, tolerance, weight;
};

// What a grid commit or click did: the row where the edited entry now stands, and the wavelength of
// a duplicate it deleted with the message to show ("" when none was deleted).
struct TargetGridOutcome
{
    int row = 0;
    bool resorted = false; // the wavelength changed and the list was sorted again
    int deletedRow = -1;   // where the deleted duplicate stood before, -1 for none
    bool duplicateDeleted = false;
    double deletedLambda = 0.0;
    std::string information;
};

class TargetList
{
public:
    int count() const { return static_cast<int>(m_entries.size()); }
    const std::vector<TargetEntry>& entries() const { return m_entries; }
    const TargetEntry& entry(int index) const { return m_entries.at(static_cast<std::size_t>(index)); }
    TargetEntry& entry(int index) { return m_entries.at(static_cast<std::size_t>(index)); }
    // The count display text.
    std::string countText() const { return std::to_string(count()); }

    // Generation into the slots after the list; refused (nothing generated) beyond 1002 in total.
    // Returns the new entries, having dropped those equal to an entry already in the list.
    std::vector<TargetEntry> newData(const TargetGenerator& g, int& duplicates, bool& refused) const;
    // Insert: add the generated entries, sort, rewrite OptData; the duplicates message.
    TargetEditOutcome insert(const TargetGenerator& g);
    // Replace: the generated entries replace the list (no sort, no message); refused keeps the list.
    TargetEditOutcome replace(const TargetGenerator& g);
    // Clear All: the list and OptData empty.
    void clearAll();
    // Stable exchange sort on wavelength, then OptData rewritten.
    void sortByWavelength();
    // Removes the first entry other than `row` that is equal to it in all seven values; returns its
    // index or -1. Later entries move up.
    int removeDuplicateOf(int row);
    void removeAt(int row);

    // Grid editing. commitRow takes a row's cells (angle, target, tolerance, weight rounded; an
    // angle of 0 forces "Ave"), and when the wavelength changed it also removes the first other
    // entry equal to the row and sorts. clickType/clickPolar toggle the type and cycle the
    // polarization (not at angle 0). Each ends with the duplicate test and rewrites OptData.
    TargetGridOutcome commitRow(int row, const TargetRowEdit& edit);
    TargetGridOutcome clickType(int row);
    TargetGridOutcome clickPolar(int row);
    // Ctrl+Delete: removes the row unless it is the only one; false when nothing was deleted.
    bool deleteRow(int row);

    std::vector<TargetMarker> markers(bool transmittanceMode) const;

    // Loading from the design: taken as stored, bounded at 1002 (the warning in `warning`).
    void loadFromDesign(const std::vector<TargetFunction>& targets, std::string* warning = nullptr);
    std::vector<TargetFunction> toDesign() const;
    // What the optimizer reads: entries 1..count.
    std::vector<OptimizationTarget> optimizationTargets() const;

    // Tables (alias MaSuPADir). writeOptData re-creates OptData and appends the list.
    void writeOptData() const;
    void writeTable(const std::string& tableName) const;
    // Deactivation: park the list in the window's own table.
    void park(int windowNumber) const;
    // Activation: restore the list from the window's own table into the list and OptData; an empty
    // table clears all.
    void restore(int windowNumber);
    static std::vector<TargetEntry> readTable(const std::string& tableName);

    // Sets the list directly (tests, grid edits); entries are taken as given.
    void setEntries(std::vector<TargetEntry> entries) { m_entries = std::move(entries); }

private:
    std::vector<TargetEntry> m_entries;
};

// The one list of the program.
TargetList& targetList();
