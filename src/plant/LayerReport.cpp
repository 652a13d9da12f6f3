/*
 * Turns the texts of one layer into the single record of LyrInf. The order set in
 * layerReportFields decides the column of each text, layerReportTable names the columns by
 * position, and writeLayerReportTable passes both on to be written.
 */
#include "plant/LayerReport.h"

#include "plant/model/LayerPointInfo.h"

LayerReportFields layerReportFields(const LayerPointInfo& i, const std::string& sourceCaption)
{
    // Position is the only link to a column: sourceCaption is C1 and measurement C24. Moving an
    // entry shifts texts under other names, and leaving one out still compiles, with an empty C24.
    return {sourceCaption,
            i.design,
            i.machine,
            i.caption,
            i.material,
            i.positionInRun,
            i.chipPositionLabel,
            i.positionOnChipText,
            i.source,
            i.crystalThickness,
            i.wavelength,
            i.quarterWaves,
            i.cycles,
            i.signalStart,
            i.signalEnd,
            i.lastMinimum,
            i.lastMaximum,
            i.relative,
            i.termination,
            i.chipName,
            i.chipPositionInStack,
            i.chipSubstrate,
            i.fabrication,
            i.measurement};
}

ReportTableData layerReportTable(const LayerReportFields& fields)
{
    ReportTableData t;
    ReportRecord rec;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Field and value are added in the same pass, so index 0 gives C1 in both lists and index
        // 23 gives C24.
        t.fields.push_back(ReportField::memo("C" + std::to_string(i + 1), i == 0));
        rec.push_back(fields[i]);
    }
    t.records.push_back(std::move(rec));
    return t;
}

void writeLayerReportTable(const LayerReportFields& fields, const std::string& alias)
{
    const ReportTableData t = layerReportTable(fields);
    writeReportTable(alias, "LyrInf", t.fields, t.records);
}
