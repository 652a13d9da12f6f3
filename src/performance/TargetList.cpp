/*
 * Builds, edits, sorts and stores the optimization targets, held in one in-memory vector that
 * database tables mirror. Generated and typed values are rounded before they are compared, because
 * duplicates are found by exact equality of doubles. Edits change the vector first and then
 * rewrite OptData as a whole, so a failing write leaves the change in memory. Parking copies the
 * list into a window's own table, and restoring brings it back into both the vector and OptData.
 * Loading from a design touches memory alone, so the caller decides when the table follows.
 */
#include "performance/TargetList.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"

#include <algorithm>
#include <cmath>

// Compares the type and polarization codes, not their texts, so texts that differ but share a code
// are equal here, while operator== tells them apart. The doubles are compared without a tolerance,
// which relies on both sides having been rounded the same way.
bool TargetEntry::sameTarget(const TargetEntry& o) const
{
    return lambda == o.lambda && angle == o.angle && type == o.type && polar == o.polar &&
           target == o.target && tolerance == o.tolerance && weight == o.weight;
}

// Scales, splits off the fraction and rounds by hand. With 2 decimals, 0.125 becomes 12.5, 12 is
// even and the result is 0.12; 0.375 becomes 37.5, 37 is odd and the result is 0.38.
double roundTiesToEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Round half to even explicitly so the result does not depend on the floating-point mode.
    double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // The remainder is compared with 0 and not with 1, because fmod gives -1 for a negative odd
    // number: -12.5 has the floor -13, which is odd, and so goes up to -12.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return whole / scale;
}

int targetTypeCode(const std::string& typeText)
{
    return typeText == "R [%]" ? 0 : 1;
}

int targetPolarCode(const std::string& polarText)
{
    if (polarText == "S")
        return 1;
    if (polarText == "P")
        return 2;
    return 0;
}

// The field just left wins: a minimum of 800 against a maximum of 700 pulls the maximum to 800 and
// sets 0 intervals, a single point. A true range needs at least one interval, so 0 becomes 1
// there.
void leaveGeneratorMinimum(double& minimum, double& maximum, int& intervals)
{
    if (minimum >= maximum) {
        maximum = minimum;
        intervals = 0;
    } else if (intervals == 0) {
        intervals = 1;
    }
}

// Mirror of the minimum rule: a maximum of 300 against a minimum of 400 pulls the minimum down to
// 300, with 0 intervals.
void leaveGeneratorMaximum(double& minimum, double& maximum, int& intervals)
{
    if (maximum <= minimum) {
        minimum = maximum;
        intervals = 0;
    } else if (intervals == 0) {
        intervals = 1;
    }
}

// Here the ends stay put and the count gives way: 15 intervals between equal ends become 0.
void leaveGeneratorIntervals(double minimum, double maximum, int& intervals)
{
    if (minimum == maximum)
        intervals = 0;
    else if (intervals == 0)
        intervals = 1;
}

std::string nextTypeCaption(const std::string& caption)
{
    return caption == "Refle. [%]" ? "Trans. [%]" : "Refle. [%]";
}

std::string nextPolarCaption(const std::string& caption, double angleMin, double angleMax)
{
    // "Average" is preset, so it closes the cycle after "P - Pol" and also catches an unknown
    // caption.
    std::string next = "Average";
    if (caption == "Average")
        next = "S - Pol";
    else if (caption == "S - Pol")
        next = "P - Pol";
    // At normal incidence S and P polarization are the same, so the choice is taken back whatever
    // the step above selected.
    if (angleMin == 0.0 && angleMax == 0.0)
        next = "Average";
    return next;
}

std::string windowTargetTableName(int windowNumber)
{
    return "OPTtbl" + std::to_string(windowNumber);
}

int claimWindowTargetTable()
{
    const std::vector<std::string> names = tableNames(kMaterialTablesAlias);
    int n = 1;
    // Takes the lowest free number, filling gaps: with OPTtbl1 and OPTtbl3 present the result is
    // 2. The names are read once, before the loop.
    while (std::find(names.begin(), names.end(), windowTargetTableName(n)) != names.end())
        ++n;
    createTable(kMaterialTablesAlias, windowTargetTableName(n), targetTableFields());
    return n;
}

bool ensureOptDataTable()
{
    // An existing table is left with its contents. Every StratavueError becomes false, so the
    // caller needs no handler of its own for those.
    try {
        if (!tableExists(kMaterialTablesAlias, kOptDataTable))
            createTable(kMaterialTablesAlias, kOptDataTable, targetTableFields());
        return true;
    } catch (const StratavueError&) {
        return false;
    }
}

const std::vector<TableField>& targetTableFields()
{
    // The order is a contract: writeTable fills its records in this order and readTable picks the
    // values by position, so a change here must be made in both.
    static const std::vector<TableField> fields = {
        {"Key_Field", TableFieldType::Integer}, {"Lambda_nm", TableFieldType::Real},
        {"Incid_Angle", TableFieldType::Real},  {"FuncType", TableFieldType::Text},
        {"Polariz", TableFieldType::Text},      {"Target", TableFieldType::Real},
        {"Tolerance", TableFieldType::Real},    {"Weight", TableFieldType::Real}};
    return fields;
}

std::string tooManyTargetsMessage()
{
    return "The number of Trget Functions exceeds the maximum number of " + std::to_string(kMaxTargetCount) +
           " points.";
}

std::string duplicatesDeletedMessage(int count)
{
    if (count == 1)
        return "1 Duplicate Target Function has been deleted from the Table.";
    if (count > 1)
        return std::to_string(count) + " Duplicate Target Functions have been deleted from the Table.";
    return {};
}

std::string oneDuplicateDeletedMessage(double lambda)
{
    return "One Duplicate Target Function at the wavelength of  " + formatNumber(lambda, "General") +
           " nm  has been deleted.";
}

std::vector<TargetEntry> TargetList::newData(const TargetGenerator& g, int& duplicates, bool& refused) const
{
    duplicates = 0;
    // Intervals are gaps between points, hence the + 1: 15 wavelength intervals and 0 angle
    // intervals give 16 * 1 = 16 entries.
    const int newCount = (g.lambdaIntervals + 1) * (g.angleIntervals + 1);
    // The limit is tested before duplicates are dropped: a list of 1000 refuses 3 generated points
    // even if all of them are already in it.
    refused = g.lambdaIntervals < 0 || g.angleIntervals < 0 || newCount + count() > kMaxTargetCount;
    std::vector<TargetEntry> fresh;
    if (refused)
        return fresh;
    // With 0 intervals the step is 0, which avoids a division by zero and puts the single point on
    // the minimum.
    const double lambdaStep = g.lambdaIntervals >= 1 ? (g.lambdaMax - g.lambdaMin) / g.lambdaIntervals : 0.0;
    const double angleStep = g.angleIntervals >= 1 ? (g.angleMax - g.angleMin) / g.angleIntervals : 0.0;
    const bool transmittance = g.typeCaption == "Trans. [%]";
    for (int i = 0; i <= g.lambdaIntervals; ++i) {
        for (int j = 0; j <= g.angleIntervals; ++j) {
            TargetEntry e;
            // Multiplying the index by the step, rather than adding the step repeatedly, keeps
            // errors from building up. From 400 to 700 in 7 intervals the second point is
            // 442.857..., stored as 442.86.
            e.lambda = roundTiesToEven(i * lambdaStep + g.lambdaMin, 2);
            e.angle = roundTiesToEven(j * angleStep + g.angleMin, 2);
            e.typeText = transmittance ? "T [%]" : "R [%]";
            e.type = transmittance ? 1 : 0;
            e.polarText = "Ave";
            e.polar = 0;
            // Tests the rounded angle of this point, not the range: "S - Pol" from 0 to 60 in 2
            // intervals gives Ave at 0 and S at 30 and 60.
            if (e.angle > 0.0 && g.polarCaption == "S - Pol") {
                e.polarText = "S";
                e.polar = 1;
            } else if (e.angle > 0.0 && g.polarCaption == "P - Pol") {
                e.polarText = "P";
                e.polar = 2;
            }
            e.target = roundTiesToEven(g.target, 3);
            e.tolerance = roundTiesToEven(g.tolerance, 3);
            e.weight = roundTiesToEven(g.weight, 3);
            bool duplicate = false;
            for (const TargetEntry& old : m_entries)
                if (old.sameTarget(e)) {
                    duplicate = true;
                    break;
                }
            if (duplicate)
                ++duplicates;
            else
                fresh.push_back(std::move(e));
        }
    }
    return fresh;
}

TargetEditOutcome TargetList::insert(const TargetGenerator& g)
{
    TargetEditOutcome out;
    bool refused = false;
    std::vector<TargetEntry> fresh = newData(g, out.duplicates, refused);
    if (refused) {
        out.duplicates = 0;
        out.warning = tooManyTargetsMessage();
        return out;
    }
    out.accepted = true;
    out.added = static_cast<int>(fresh.size());
    // New entries go behind the old ones, and the stable sort then keeps them behind old entries
    // of the same wavelength. The sort also writes OptData, so no separate write is needed.
    m_entries.insert(m_entries.end(), fresh.begin(), fresh.end());
    sortByWavelength();
    out.information = duplicatesDeletedMessage(out.duplicates);
    return out;
}

TargetEditOutcome TargetList::replace(const TargetGenerator& g)
{
    TargetEditOutcome out;
    // Generating against an empty list makes the limit count the new entries alone and finds no
    // duplicates. The real list stays untouched until the result is accepted.
    TargetList empty;
    bool refused = false;
    std::vector<TargetEntry> fresh = empty.newData(g, out.duplicates, refused);
    if (refused) {
        out.warning = tooManyTargetsMessage();
        return out;
    }
    out.accepted = true;
    out.added = static_cast<int>(fresh.size());
    m_entries = std::move(fresh);
    writeOptData();
    return out;
}

void TargetList::clearAll()
{
    m_entries.clear();
    writeOptData();
}

void TargetList::sortByWavelength()
{
    const int n = count();
    // Neighbours are exchanged on a strict comparison, so equal wavelengths keep their order. 500,
    // 400, 450 becomes 400, 450, 500 in the first pass; the second exchanges nothing and ends the
    // loop.
    for (int pass = 0; pass < n - 1; ++pass) {
        bool exchanged = false;
        for (int j = 0; j + 1 < n; ++j)
            if (m_entries[j].lambda > m_entries[j + 1].lambda) {
                std::swap(m_entries[j], m_entries[j + 1]);
                exchanged = true;
            }
        if (!exchanged)
            break;
    }
    // Stands outside the loop so that the table is written even when the order was already right;
    // insert and commitRow rely on this for their own changes.
    writeOptData();
}

int TargetList::removeDuplicateOf(int row)
{
    for (int i = 0; i < count(); ++i)
        if (i != row && m_entries[i].sameTarget(m_entries.at(static_cast<std::size_t>(row)))) {
            removeAt(i);
            // This is the position before the removal. Entries behind it have moved up by one, so
            // a caller holding a higher row must lower it.
            return i;
        }
    return -1;
}

void TargetList::removeAt(int row)
{
    m_entries.erase(m_entries.begin() + row);
}

std::vector<TargetMarker> TargetList::markers(bool transmittanceMode) const
{
    std::vector<TargetMarker> points;
    points.reserve(m_entries.size());
    for (const TargetEntry& e : m_entries) {
        TargetMarker m;
        m.x = e.lambda;
        const bool matches = (e.type == 1) == transmittanceMode;
        // A target of the other type is drawn as its complement to 100: a transmittance target of
        // 30 stands at 70 on a reflectance chart.
        m.y = matches ? e.target : 100.0 - e.target;
        if (e.polarText == "S") {
            m.series = 31;
            m.colour = 255;
        } else if (e.polarText == "P") {
            m.series = 32;
            m.colour = 0xFF0000;
        }
        points.push_back(m);
    }
    return points;
}

// Values are taken without rounding or sorting, and OptData is not written. The string behind
// `warning` is set when targets are cut off and is otherwise left as it was.
void TargetList::loadFromDesign(const std::vector<TargetFunction>& targets, std::string* warning)
{
    m_entries.clear();
    const std::size_t n = std::min<std::size_t>(targets.size(), kMaxTargetCount);
    if (targets.size() > n && warning)
        *warning = tooManyTargetsMessage();
    for (std::size_t r = 0; r < n; ++r) {
        const TargetFunction& t = targets[r];
        m_entries.push_back({t.lambda, t.aoi, t.type, targetTypeCode(t.type), t.polar,
                             targetPolarCode(t.polar), t.target, t.toler, t.weight});
    }
}

std::vector<TargetFunction> TargetList::toDesign() const
{
    std::vector<TargetFunction> out;
    out.reserve(m_entries.size());
    for (const TargetEntry& e : m_entries)
        out.push_back({e.lambda, e.angle, e.typeText, e.polarText, e.target, e.tolerance, e.weight});
    return out;
}

std::vector<OptimizationTarget> TargetList::optimizationTargets() const
{
    std::vector<OptimizationTarget> out;
    out.reserve(m_entries.size());
    // The optimizer gets the codes in place of the texts, and the tolerance is not passed on.
    for (const TargetEntry& e : m_entries)
        out.push_back({e.lambda, e.angle, e.type, e.polar, e.target, e.weight});
    return out;
}

void TargetList::writeTable(const std::string& tableName) const
{
    std::vector<TableRecord> records;
    records.reserve(m_entries.size());
    // Keys follow the list order and start at 1 on each write, so they are positions and not
    // lasting identities of an entry.
    long long key = 1;
    for (const TargetEntry& e : m_entries)
        records.push_back(
            {key++, e.lambda, e.angle, e.typeText, e.polarText, e.target, e.tolerance, e.weight});
    // Re-created and filled in one transaction: a failure leaves the table as it was.
    replaceTable(kMaterialTablesAlias, tableName, targetTableFields(), records);
}

void TargetList::writeOptData() const
{
    // Without the table database (tests of the list alone, or an engine that failed at start-up)
    // the list still works; the tables follow once the alias exists.
    try {
        // Called just to see whether it throws; the path itself is not used. Errors of the later
        // writeTable call are not caught here and reach the caller.
        tableDatabasePath(kMaterialTablesAlias);
    } catch (const FileIoError&) {
        return;
    }
    writeTable(kOptDataTable);
}

void TargetList::park(int windowNumber) const
{
    // Goes straight to the write, without the alias test of writeOptData, so a failure reaches the
    // caller.
    writeTable(windowTargetTableName(windowNumber));
}

namespace {

// Accepts a number held as an integer as well as a real one; any other kind of value counts as 0.
double realOf(const TableValue& v)
{
    if (const double* d = std::get_if<double>(&v))
        return *d;
    if (const long long* i = std::get_if<long long>(&v))
        return static_cast<double>(*i);
    return 0.0;
}

std::string textOf(const TableValue& v)
{
    if (const std::string* s = std::get_if<std::string>(&v))
        return *s;
    return {};
}

} // namespace

std::vector<TargetEntry> TargetList::readTable(const std::string& tableName)
{
    std::vector<TargetEntry> entries;
    for (const TableRecord& r : readRecords(kMaterialTablesAlias, tableName)) {
        // Values up to index 7 are read below, so a shorter record is skipped. Index 0, the key,
        // is not used.
        if (r.size() < 8)
            continue;
        TargetEntry e;
        e.lambda = realOf(r[1]);
        e.angle = realOf(r[2]);
        e.typeText = textOf(r[3]);
        e.type = targetTypeCode(e.typeText);
        e.polarText = textOf(r[4]);
        e.polar = targetPolarCode(e.polarText);
        e.target = realOf(r[5]);
        e.tolerance = realOf(r[6]);
        e.weight = realOf(r[7]);
        entries.push_back(std::move(e));
    }
    return entries;
}

void TargetList::restore(int windowNumber)
{
    // Read into a local vector first, so an exception while reading leaves the current list as it
    // was.
    std::vector<TargetEntry> entries = readTable(windowTargetTableName(windowNumber));
    if (entries.size() > static_cast<std::size_t>(kMaxTargetCount))
        entries.resize(kMaxTargetCount);
    m_entries = std::move(entries);
    writeOptData();
    if (m_entries.empty())
        clearAll();
}

std::string targetFieldRangeMessage(int column, double value)
{
    struct Range
    {
        const char* label;
        double low, high;
    };
    // Indexed by grid column. A null label marks the type and polarization columns, which have no
    // range and so yield an empty message.
    static const Range ranges[] = {{"Lambda [nm]", 2, 99999}, {"AOI", 0, 89.99},  {nullptr, 0, 0},
                                   {nullptr, 0, 0},           {"Target", 0, 100}, {"Toler.", 0, 100},
                                   {"Weight", 0, 999.999}};
    if (column < 0 || column > 6 || !ranges[column].label)
        return {};
    const Range& r = ranges[column];
    // Both ends are allowed: 89.99 passes as an angle and 90 is refused. A NaN fails both
    // comparisons and is refused as well.
    if (value >= r.low && value <= r.high)
        return {};
    return formatNumber(value, "General") + " is not a valid value for field '" + r.label +
           "'. The allowed range is " + formatNumber(r.low, "General") + " to " +
           formatNumber(r.high, "General");
}

namespace {

// Finds the row of `entry` after a reordering, the first position that holds an equal entry.
int rowOf(const std::vector<TargetEntry>& entries, const TargetEntry& entry, int fallback)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == entry)
            return static_cast<int>(i);
    return fallback;
}

} // namespace

TargetGridOutcome TargetList::commitRow(int row, const TargetRowEdit& edit)
{
    TargetEntry& e = entry(row);
    // The old wavelength is rounded for the comparison, so a stored 500.004 with 500 typed counts
    // as unchanged and keeps its stored value.
    const double oldLambda = roundTiesToEven(e.lambda, 2);
    // An empty cell falls back to the stored value, which is rounded too, so unrounded values
    // loaded from a design are trimmed on their first commit.
    e.angle = roundTiesToEven(edit.angle.value_or(e.angle), 2);
    e.target = roundTiesToEven(edit.target.value_or(e.target), 3);
    e.tolerance = roundTiesToEven(edit.tolerance.value_or(e.tolerance), 3);
    e.weight = roundTiesToEven(edit.weight.value_or(e.weight), 3);
    // Tested after rounding, so an angle of 0.004 becomes 0 and forces "Ave" too.
    if (e.angle == 0.0) {
        e.polarText = "Ave";
        e.polar = 0;
    }
    const double newLambda = roundTiesToEven(edit.lambda.value_or(e.lambda), 2);
    const bool lambdaChanged = newLambda != oldLambda;
    if (lambdaChanged)
        e.lambda = newLambda;
    // A copy is needed because `e` refers to a slot of the vector: the removal and the sort below
    // can put another entry there.
    const TargetEntry edited = e;

    TargetGridOutcome out;
    out.row = row;
    // Must come before the sort, since `row` names the edited entry just as long as the order
    // stands.
    const int removed = removeDuplicateOf(row);
    if (removed >= 0) {
        out.duplicateDeleted = true;
        out.deletedRow = removed;
        out.deletedLambda = edited.lambda;
        out.information = oneDuplicateDeletedMessage(edited.lambda);
        // A duplicate removed at row 2 moves an edited row 5 up to row 4.
        if (removed < row)
            --out.row;
    }
    if (lambdaChanged) {
        out.resorted = true;
        sortByWavelength(); // rewrites OptData
        // The sort does not report where entries went, so the edited one is looked up by value,
        // with the row so far as fallback.
        out.row = rowOf(m_entries, edited, out.row);
    } else {
        writeOptData();
    }
    return out;
}

TargetGridOutcome TargetList::clickType(int row)
{
    TargetEntry& e = entry(row);
    e.typeText = e.type == 0 ? "T [%]" : "R [%]";
    e.type = targetTypeCode(e.typeText);
    // An empty edit keeps the cell values but still runs the duplicate test and the table write,
    // which the toggled type needs.
    return commitRow(row, {});
}

TargetGridOutcome TargetList::clickPolar(int row)
{
    TargetEntry& e = entry(row);
    if (e.angle > 0.0) {
        // Indexed by the current code: 0 leads to S, 1 to P and 2 to Ave. A code outside 0 to 2 is
        // treated as 2 and starts over at Ave.
        static const char* const next[] = {"S", "P", "Ave"};
        e.polarText = next[e.polar >= 0 && e.polar <= 2 ? e.polar : 2];
        e.polar = targetPolarCode(e.polarText);
    }
    return commitRow(row, {});
}

bool TargetList::deleteRow(int row)
{
    // The count is tested first, so the last remaining entry stays whatever row is asked for.
    if (count() <= 1 || row < 0 || row >= count())
        return false;
    removeAt(row);
    writeOptData();
    return true;
}

TargetList& targetList()
{
    // Built on the first call and kept until the program ends, so callers share one list and may
    // hold the reference.
    static TargetList list;
    return list;
}
