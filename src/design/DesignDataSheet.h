#pragma once

#include "common/Errors.h"
#include "common/GridSheet.h"
#include "common/TargetFunction.h"

#include <string>
#include <vector>

// Row numbers of the design data sheet (column 1 holds one value per row). The names are the
// row headings of the sheet where a heading is a valid name.
struct DesignRows
{
    enum : int
    {
        AOI = 1,     // angle of incidence [deg]
        AOR = 2,     // off-axis angle [deg]
        DWL = 3,     // design wavelength [nm]
        FreqDes = 4, // design frequency [THz]
        LambMax = 5, // wavelength range [nm]
        LambMin = 6,
        FreqMax = 7, // frequency range [THz]
        FreqMin = 8,
        MagnMAX = 9, // Y range [%]
        MagnMIN = 10,
        AttenMIN = 11, // Y range [-dB]
        AttenMAX = 12,
        CalcTblStep = 13, // step value kept with the window
        TH = 14,          // thickness unit: 0 phase, 1 physical, 2 full-wave optical
        RTA = 15,         // computed quantity
        WF = 16,          // X axis
        IA = 17,          // Y unit
        Plott = 18,       // polarization
        PlotOver = 19,
        POC = 20,
        F1Book1_Ma1 = 21, // material of the last clicked row, first / second side
        F1Book2_Ma1 = 22,
        Formula_FS = 23,
        FormulaFsMaterial1 = 24, // Ma[1] .. Ma[6] of the first-side formula: rows 24..29
        FormulaFsChar1 = 30,     // Char[1] .. Char[6]: rows 30..35
        Formula_SS = 36,
        FormulaSsMaterial1 = 37, // rows 37..42
        FormulaSsChar1 = 43,     // rows 43..48
        DesignName = 50,
        F1Book1_acR = 51, // remembered active cells of the layer grids
        F1Book1_acC = 52,
        F1Book2_acR = 53,
        F1Book2_acC = 54,
        F1Book_A_P = 56, // "Copy" / "Reset"
        LastSheet = 57,  // 1 Design Data, 2 First Side, 3 Second Side
        RIIDWLS1 = 58,   // n of the input medium at the design wavelength
        RISDWL = 59,     // n of the substrate at the design wavelength
        RIIMS = 61,      // input medium, substrate, output medium (file names)
        RISS = 62,
        RIOMS = 63,
        NSU = 64, // number of coated sides
        F1Book1Row = 67,
        F1Book2Row = 68,
        F1Book1_Ma2 = 71,
        F1Book2_Ma2 = 72,
        Counter1 = 75, // first-side layer count
        Counter2 = 76, // second-side layer count
        Edit_Report = 78,
        DERTF0xx = 79,
        Response = 81, // answer of the save question: 6 Yes, 7 No, 2 Cancel, 100 none
        NoOfOP = 82,   // number of Target Functions, stored as text
        JvSEFL = 85,   // electric-field settings, rows 85..91
        JvSELL = 86,
        CB1 = 87,
        CB2 = 88,
        JvEdit18 = 89,
        JvEdit19 = 90,
        RG1 = 91,
    };
    static constexpr int kLastRow = 91;
    static constexpr int kFormulaSymbols = 6;
};

// Columns of the target table (rows 1..NoOfOP of the design data sheet).
struct TargetColumns
{
    enum : int
    {
        Lambda = 4,
        AOI = 5,
        Type = 6,
        Polar = 7,
        Target = 8,
        Toler = 9,
        Weight = 10
    };
    static constexpr int kLastColumn = 10;
};

enum class DesignRowType
{
    Number,      // stored and read as a number
    Integer,     // stored as a number, read as text with a strict integer conversion
    IntegerText, // stored as text, read with a strict integer conversion
    Text,
};

struct DesignRowInfo
{
    int row;
    const char* heading;
    DesignRowType type;
    const char* defaultValue; // nullptr: set by the window when it is created, not by the sheet
};

// A design data sheet value that should hold an integer but does not.
class DesignValueError : public StratavueError
{
public:
    using StratavueError::StratavueError;
};

// The design data sheet F1Book3 of a design window: every scalar of the design in a named row of
// column 1 (DesignRows) and the Target Functions in columns 4 to 10 of rows 1 to NoOfOP. It is a
// GridSheet, so views and snapshots treat it as one.
class DesignDataSheet : public GridSheet
{
public:
    // An empty sheet with its row and column headings.
    DesignDataSheet();

    // Every documented row with its heading, type and creation default, in row order.
    static const std::vector<DesignRowInfo>& rowTable();
    // The row's entry, or nullptr for a row nobody uses.
    static const DesignRowInfo* rowInfo(int row);

    // Writes the creation default of every row that has one; row 50 gets the design name.
    void applyCreationDefaults(const std::string& designName);

    // Column 1 of a row as a number (0 when empty or not numeric).
    double value(int row) const { return number(row, 1); }
    void setValue(int row, double v) { setNumber(row, 1, v); }
    // Column 1 of a row read as text and converted strictly. Throws DesignValueError when the
    // cell is empty or does not hold a whole number.
    int integer(int row) const;
    // Stores an integer in the row's own form: as text for NoOfOP, as a number otherwise.
    void setInteger(int row, int v);
    std::string textValue(int row) const { return text(row, 1); }
    void setTextValue(int row, const std::string& t) { setText(row, 1, t); }

    // NoOfOP, strictly converted (throws DesignValueError).
    int targetCount() const { return integer(DesignRows::NoOfOP); }
    // Target Function in row i (1-based).
    TargetFunction target(int i) const;
    void setTarget(int i, const TargetFunction& t);
    // Targets 1..NoOfOP.
    std::vector<TargetFunction> targets() const;
    // Replaces the target table and NoOfOP; rows of a longer previous table are cleared.
    void setTargets(const std::vector<TargetFunction>& targets);
};

// Strict integer conversion of a sheet text: optional leading blanks, an optional sign, digits.
// Throws DesignValueError ("'<text>' is not a valid integer value").
int strictInteger(const std::string& text);
