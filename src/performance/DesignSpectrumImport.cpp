/*
 * Turns parsed two-column data into one more line series of a plot window and mirrors its points
 * in the window's sheets. The counter in F1Book3 row 39 decides which column pair and which count
 * row the spectrum gets, so it is read and checked before anything is changed.
 */
#include "performance/DesignSpectrumImport.h"

#include "common/NumberFormat.h"
#include "performance/TFrmPLOT.h"

#include <QLineSeries>
#include <QValueAxis>

#include <cmath>
#include <filesystem>

std::string importedSpectrumTitle(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    // The last four characters go whatever they are; a name of four or fewer gives an empty title.
    return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

std::optional<std::string> addImportedSpectrum(TFrmPLOT& plot, const std::string& title,
                                               const CsvDataLines& data)
{
    double counter = 1.0;
    if (!plot.F1Book3.tryNumber(39, 1, counter))
        counter = 1.0;
    const int k = static_cast<int>(std::lround(counter)); // spectra imported so far + 1
    if (k > kMaxImportedSpectra)
        return "The plot window holds at most " + std::to_string(kMaxImportedSpectra) +
               " imported spectra. Operation Canceled.";
    plot.F1Book3.setNumber(39, 1, k + 1);

    auto* series = new QLineSeries;
    series->setName(QString::fromStdString(title));
    QChart* chart = plot.chart();
    chart->addSeries(series);
    // An axis can be attached only once the series belongs to the chart, hence addSeries first.
    if (QValueAxis* x = plot.bottomAxis())
        series->attachAxis(x);
    if (QValueAxis* y = plot.leftAxis())
        series->attachAxis(y);
    plot.ImportedSpectrumSeries.push_back(series);

    // k = 1 fills columns 21 and 22, k = 10 columns 39 and 40.
    const int xCol = 2 * k + 19;
    const int yCol = 2 * k + 20;
    QList<QPointF> points;
    for (std::size_t r = 0; r < data.rows.size(); ++r) {
        const CsvDataRow& row = data.rows[r];
        const int sheetRow = static_cast<int>(r) + 1;
        if (!row.empty())
            plot.F1Book1.setText(sheetRow, xCol, formatNumber(row[0], "General"));
        if (row.size() > 1) {
            plot.F1Book1.setText(sheetRow, yCol, formatNumber(row[1], "General"));
            points.append(QPointF(row[0], row[1]));
        }
    }
    series->append(points);
    // Counts the points, not the rows: a row with x alone is left out.
    plot.F1Book3.setNumber(k + 40, 1, static_cast<double>(points.size()));
    return std::nullopt;
}
