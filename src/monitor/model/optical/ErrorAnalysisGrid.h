#pragma once

#include "common/ErrorAnalysisFile.h"
#include "common/Workbook.h"

#include <string>
#include <vector>

struct MonitorProcessModel;
struct NumericState;

// The OM Error Analysis grid (F1Book9) of the monitor: a thickness error per layer in column 4,
// applied exactly or, with the row's box checked, drawn at random within plus or minus the error;
// the deposited thickness it gives (column 8), its scaled optical thickness (7) and its difference
// to the design (5). The optical-monitor test writes its results into the same columns. Random
// draws come from the run's one seeded generator. Rows are layers 1..RunLayerCount.
class ErrorAnalysisGrid
{
public:
    static constexpr int kBoxCount = 1002;
    static constexpr int kErrorCol = 4;
    static constexpr int kDesignThicknessCol = 11;
    static constexpr int kDeltaDesignCol = 12;

    enum class Rows
    {
        All,
        Even,
        Odd
    };

    ErrorAnalysisGrid(MonitorProcessModel& process, NumericState& random);

    // Layer rows of the loaded run (0 without a run sheet).
    int layerCount() const;
    bool checked(int row) const;
    // Boxes show on the layer rows only.
    bool boxShown(int row) const { return row >= 1 && row <= layerCount(); }

    // While set (a test runs and Export is disabled) every box keeps its state.
    bool locked = false;

    // A box set by the operator or by a command. Checking draws the row's thickness; clearing
    // empties columns 4 to 8 of the row. Returns false when nothing changed (same state, locked,
    // or not a layer row).
    bool setBox(int row, bool checked);
    // "Check/Uncheck All|Even|Odd Layers" pressed with its caption; returns the new caption.
    std::string pressCheckButton(Rows rows, const std::string& caption);
    // "Set": the error [%] into column 4 of the rows (0 empties it), then each row recomputed by
    // its box.
    void setError(Rows rows, double percent);
    // Checked rows get a fresh draw; clear rows lose columns 4 to 8.
    void randomize();
    // Empties columns 4 to 8 of every row; the boxes stay.
    void clearResults();
    // The operator confirmed a changed error in column 4 of `row`.
    void errorEntered(int row);
    // The test's rows from `firstRow` on lose columns 4 to 8.
    void clearRowsFrom(int firstRow);
    // All boxes cleared without touching the rows (a new or closed run sheet).
    void resetBoxes();

    // The row's thickness by its box: drawn (checked) or exact (clear), then columns 7 and 5.
    void applyLayerError(int row);
    // Deposited thickness drawn uniformly in steps of 0.0001 nm from t - te/100 (inclusive) to
    // t + te/100 (exclusive); equal bounds give the bound.
    double drawThickness(double thicknessNm, double errorPercent);

    // The .mea records of the layer rows: columns 5 and 6 (empty as 0).
    std::vector<TErrorAnalysisRecord> results() const;
    // Loads a .mea's records into the layer rows: column 4 emptied, 5 and 6 from the file, 8 and 7
    // recomputed; a record without results (both 0) empties columns 4 to 8. A record count other than the layer count changes nothing and returns the
    // message naming both counts; "" on success.
    std::string loadResults(const std::vector<TErrorAnalysisRecord>& records);
    // Columns 11 and 12 (design thickness and its difference) and the export's workbook: the run
    // sheet's name, the headings, and the layers last first as formatted texts (blank where a
    // layer has no result).
    Workbook exportWorkbook(const std::string& runSheetName);

private:
    void recomputeFromDeposited(int row);
    void clearRow(int row);
    std::vector<int> rowsOf(Rows rows) const;

    MonitorProcessModel& m_process;
    NumericState& m_random;
    std::vector<bool> m_boxes;
};
