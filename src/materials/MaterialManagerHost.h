#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <string>

// What the material manager needs of the program that hosts it, handed in by the main window when
// it registers the window's factory: default size, chart layout values, the title font and its
// parser, the CSV hand-over and the template folder. The window reads the functions afresh each
// time, so layout changes made while it is open take effect at the next redraw.

// A title font as a FontDescription text describes it.
struct TitleFont
{
    QString family = QStringLiteral("Arial");
    int pointSize = 10;
    bool bold = true;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    QColor colour = Qt::black;
};

// The plot layout's values for the materials chart.
struct MaterialChartLayout
{
    int leftMargin = 10;
    int rightMargin = 10;
    int leftAxisDecimals = 2;
    int bottomAxisDecimals = 0;
};

// The chart look every chart uses (the plot layout's current values).
struct MaterialChartLook
{
    bool gradientVisible = false;
    QColor color = Qt::white;
    QColor backColor = Qt::white;
    QColor gradientStartColor = Qt::white;
    QColor gradientEndColor = Qt::white;
    // 0 top-bottom, 1 bottom-top, 2 left-right, 3 right-left, 4 from the centre, 5 from the top
    // left, 6 from the bottom left
    int gradientDirection = 0;
};

struct MaterialManagerHost
{
    int windowWidth = 984;
    int windowHeight = 660;
    std::string defaultTitleFont = "[Arial], 10, [Bold], [clBlack]";
    std::string titleFontSpec = "[Arial], 10, [Bold], [clBlack]";
    // Folder of the CSV hand-over file MaSuX.txt (ends with "/").
    std::string templateFolder;
    std::function<MaterialChartLayout()> chartLayout;
    // The chart look; without it the charts are white.
    std::function<MaterialChartLook()> chartLook;
    // Parses a FontDescription; parts that do not parse keep the fallback's values.
    std::function<TitleFont(const std::string& description, const TitleFont& fallback)> parseFont;
    // The CSV file the user chose while a CSV import is pending, nothing otherwise.
    std::function<std::optional<QString>()> pendingCsvImport;
    // Ends a pending CSV hand-over (clears the flag).
    std::function<void()> endCsvImport;
    // The plot layout's picture size of the materials chart; without it 540 x 330.
    std::function<QSize()> pictureSize;
};

// The fit iteration counter the fitting copy's progress hook advances (shown in PB1).
int& materialFitProgress();
