/*
 * Turns the pages of a run sheet model into rows of fields for the summary report tables. A cell
 * reaches a record as the text the grid shows, as a number, or as a number formatted with a
 * pattern. A small helper class carries the model and the options while the records are built. The
 * fields have no names here, so the order and number of the pushes are the table layout, and data
 * that does not apply to a layer is filled in rather than left out. The model is read and not
 * changed.
 */
#include "plant/model/RunSheetReportRecords.h"

#include "common/NumberFormat.h"

namespace {

// A cell's text as the grid shows it.
ReportValue cellText(const GridSheet& sheet, int row, int col)
{
    return sheet.text(row, col);
}

// A numeric cell formatted with a pattern; an empty cell stays empty and a text that is no number
// is kept as it is.
ReportValue formatted(const GridSheet& sheet, int row, int col, const char* pattern)
{
    if (sheet.isEmpty(row, col))
        return std::string();
    double value = 0;
    if (!sheet.tryNumber(row, col, value))
        return sheet.text(row, col);
    // The result is a text, unlike LayerRecords::number, which hands the table a real number.
    return formatNumber(value, pattern);
}

// Keeps references to the model and the options, so both must outlive the object. The functions
// below build it as a local and drop it before they return.
class LayerRecords
{
public:
    LayerRecords(const RunSheetModel& model, const RunSheetRecordOptions& options) : m(model), o(options) {}

    // A numeric cell as a number; an empty or non-numeric cell as the options say.
    ReportValue number(const GridSheet& sheet, int row, int col) const
    {
        double value = 0;
        // std::monostate marks a field without a value, which is not the same as the empty text
        // that formatted gives for a blank cell.
        if (!sheet.tryNumber(row, col, value))
            return o.emptyNumberIsZero ? ReportValue(0.0) : ReportValue(std::monostate{});
        return value;
    }

    ReportRecord layer(int r, bool om) const
    {
        const GridSheet& bs = m.F1Book1;
        const GridSheet& lt = m.F1Book3;
        const GridSheet& sa = m.F1Book4;
        const GridSheet& cs = m.F1Book5;
        const GridSheet& ss = m.F1Book6;
        const std::string empty;
        ReportRecord rec{static_cast<double>(r)};
        // Both branches must push the same number of fields, because the fields after them are
        // shared and are found by position. The unmonitored branch pushes 2 fields, 10 blanks, the
        // rate, the gain and 4 blanks, 18 in all after the layer number. A field added to one
        // branch needs its counterpart in the other.
        if (om) {
            rec.push_back(cellText(bs, r, BasicCol::Material));
            rec.push_back(number(bs, r, BasicCol::CrystalThickness));
            rec.push_back(cellText(bs, r, BasicCol::MonitorChip));
            rec.push_back(formatted(bs, r, BasicCol::MonitorWavelength, "0.0"));
            rec.push_back(formatted(bs, r, BasicCol::Qwot, "0.0000"));
            rec.push_back(cellText(bs, r, BasicCol::SignalStart));
            rec.push_back(cellText(bs, r, BasicCol::SignalEnd));
            rec.push_back(cellText(lt, r, TermCol::FirstResult));
            for (int c = 6; c <= 8; ++c)
                rec.push_back(formatted(lt, r, c, "0.00"));
            rec.push_back(cellText(lt, r, TermCol::Cutoff));
            rec.push_back(number(sa, r, SignalCol::Rate));
            rec.push_back(number(sa, r, SignalCol::Gain));
            for (int c = SignalCol::FirstResult; c <= SignalCol::LastResult; ++c)
                rec.push_back(formatted(sa, r, c, "0.00"));
        } else {
            rec.push_back(cellText(cs, r, 1));
            rec.push_back(number(ss, r, SourceCol::CrystalThickness));
            for (int i = 0; i < 10; ++i) // OpChip .. Cutoff
                rec.push_back(empty);
            rec.push_back(number(sa, r, SignalCol::Rate));
            // Gain: no optical monitor (a named value, as GCC warns falsely about a temporary here).
            const ReportValue noGain(0.0);
            rec.push_back(noGain);
            for (int i = 0; i < 4; ++i) // TSV, TSC1 .. TSC3
                rec.push_back(empty);
        }
        rec.push_back(cellText(cs, r, CrystalCol::Sensors));
        rec.push_back(number(cs, r, CrystalCol::Cumulative));
        rec.push_back(cellText(cs, r, CrystalCol::XtalChange));
        for (int c = CrystalCol::FirstXtalThickness; c < CrystalCol::FirstXtalThickness + 4; ++c)
            rec.push_back(formatted(cs, r, c, "0"));
        rec.push_back(cellText(ss, r, SourceCol::Source));
        // Without pocketCounts the field is dropped, not blanked, so the fields after it move up
        // one place.
        if (o.pocketCounts)
            rec.push_back(cellText(ss, r, SourceCol::Pockets));
        rec.push_back(cellText(ss, r, SourceCol::Pocket));
        rec.push_back(formatted(ss, r, SourceCol::Gas1Sccm, "0.0"));
        rec.push_back(formatted(ss, r, SourceCol::Gas1Mbar, "0.0E-0"));
        rec.push_back(formatted(ss, r, SourceCol::Gas2Sccm, "0.0"));
        rec.push_back(cellText(ss, r, SourceCol::Sweep));
        rec.push_back(cellText(ss, r, SourceCol::IADPower));
        return rec;
    }

    // The fields of a co-deposited material for row r; empty texts when it is not used.
    void appendCoDeposition(ReportRecord& rec, const GridSheet& page, int r, bool used) const
    {
        if (!used) {
            // The number of blanks must equal the number of fields pushed below for a used
            // material, or the record lengths would differ. It is one higher when the pocket count
            // is included.
            rec.insert(rec.end(), o.pocketCounts ? 8 : 7, std::string());
            return;
        }
        rec.push_back(cellText(page, r, CoDepCol::Material));
        rec.push_back(formatted(page, r, CoDepCol::Rate, "0.0"));
        rec.push_back(cellText(page, r, CoDepCol::Source));
        if (o.pocketCounts)
            rec.push_back(cellText(page, r, CoDepCol::Pockets));
        // Copies the page's columns from Pocket to Sweep in their own order, so a change to that
        // column range also changes the report and the blank count above.
        for (int c = CoDepCol::Pocket; c <= CoDepCol::Sweep; ++c)
            rec.push_back(cellText(page, r, c));
    }

private:
    const RunSheetModel& m;
    const RunSheetRecordOptions& o;
};

} // namespace

ReportRecord runSheetNamesRecord(const std::string& runSheetName, const std::string& machineName,
                                 const std::string& designName, const std::array<std::string, 3>& tscSeconds,
                                 const std::array<std::string, 3>& scalingCaptions)
{
    // Gives nine fields: three names, three TSC captions and three scaling captions. Seconds of
    // "5" become "TSC [%] 5 sec".
    ReportRecord names{runSheetName, machineName, designName};
    for (const std::string& seconds : tscSeconds)
        names.push_back("TSC [%] " + seconds + " sec");
    for (const std::string& caption : scalingCaptions)
        names.push_back(caption);
    return names;
}

std::vector<ReportRecord> runSheetLayerRecords(const RunSheetModel& model, bool opticalMonitoring,
                                               const RunSheetRecordOptions& options)
{
    const LayerRecords records(model, options);
    std::vector<ReportRecord> out;
    // Grid rows count layers from 1, so r is both the row read and the first field of the record.
    for (int r = 1; r <= model.layerCount(); ++r)
        out.push_back(records.layer(r, opticalMonitoring));
    return out;
}

std::vector<ReportRecord> runSheetCoDepositionRecords(const RunSheetModel& model,
                                                      const RunSheetRecordOptions& options)
{
    std::vector<ReportRecord> out;
    // The second material decides whether the table has rows, so a third one marked as used on its
    // own gives none.
    if (!model.CoDep2Used)
        return out;
    const LayerRecords records(model, options);
    for (int r = 1; r <= model.layerCount(); ++r) {
        ReportRecord rec{static_cast<double>(r), model.F1Book7.text(r, 1)};
        records.appendCoDeposition(rec, model.F1Book7, r, true);
        records.appendCoDeposition(rec, model.F1Book8, r, model.CoDep3Used);
        out.push_back(std::move(rec));
    }
    return out;
}
