#pragma once

#include "common/GridSheet.h"
#include "common/DesignRecord.h"

class DesignDataSheet;

// The saved-state sheet F1Book4 of a design window: the design as it was last read or saved, the
// reference of the "save changes" question. Column 1 holds design data rows 1-12, 14-18, 23-48,
// 61-64 (64: the coated sides), 75 and 76; columns 2 to 9 of row k hold first-side layer k (number, material,
// n, k, phase, physical, full-wave optical thickness, "Yes"/"No"), columns 10 to 17 second-side layer k.
class SavedStateSheet : public GridSheet
{
public:
    static constexpr int kFirstSideColumn = 2; // first-side layer number; material is +1, ...
    static constexpr int kSecondSideColumn = 10;
    static constexpr int kLastColumn = 17;

    SavedStateSheet();

    // A new design: rows 1-12, 14-18, 61-64, 75 and 76 from the design data sheet.
    void fillFromCreation(const DesignDataSheet& data);
    // After a reading or a save: the whole sheet from the design records.
    void fillFromRecords(const DesignRecords& records);
};
