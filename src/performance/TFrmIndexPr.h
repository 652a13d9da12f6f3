#pragma once

#include "performance/IndexProfile.h"

#include <QWidget>

#include <array>
#include <vector>

class QAction;
class QChart;
class QChartView;
class QGraphicsLineItem;
class QLabel;
class QLineSeries;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QValueAxis;
class QToolBar;

// The refractive index profile of the top design window's first side: the index staircase against
// the cumulative physical thickness, a layer range, a read-out of the layer under the mouse, and
// a summary page with the chart's picture. A free window that stays on top; created once and kept.
class TFrmIndexPr : public QWidget
{
    Q_OBJECT
public:
    // shownFlag is the program's "profile shown" flag: read by the range draw, cleared on close.
    explicit TFrmIndexPr(bool* shownFlag = nullptr, QWidget* parent = nullptr);

    // The layers and name of the design; empty when no design window is open.
    void setLayers(const std::vector<ProfileLayer>& layers, const QString& designName);
    // Reads the layers of the first design window of the registry.
    bool loadFromTopDesign();
    void fullDraw();
    void rangeDraw();
    void readoutAt(const QPointF& chartPosition);
    void showSummary(bool summary); // the page rule
    void ToolButton2Click();        // Print Preview
    void ResetClick();

    QChart* Chart1 = nullptr;
    QChartView* Chart1View = nullptr;
    QLineSeries* Series1 = nullptr;
    QValueAxis* BottomAxis = nullptr;
    QValueAxis* LeftAxis = nullptr;
    QSpinBox* JvSE1 = nullptr; // Start
    QSpinBox* JvSE2 = nullptr; // End
    QTabWidget* PageControl1 = nullptr;
    QTextEdit* RichViewEdit1 = nullptr;
    std::array<QLabel*, 4> ReadoutPanels{}; // layer, thickness, index, material
    QAction* CrossHairButton = nullptr;
    QAction* GridButton = nullptr;
    QAction* EditButton = nullptr;
    QAction* SelectCellButton = nullptr;
    QAction* FillColorButton = nullptr;
    QAction* DeleteSummaryButton = nullptr;
    QAction* FormatButton = nullptr;
    QAction* ResetButton = nullptr;
    bool CrossHairOn = false;
    bool crosshairShown() const;
    const IndexProfileLookup& lookup() const { return m_lookup; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void drawRange(int start, int end);
    void clearReadout();
    void insertPicture();

    bool* m_shown = nullptr;
    std::vector<ProfileLayer> m_layers;
    std::vector<double> m_edges;
    IndexProfileLookup m_lookup;
    QGraphicsLineItem* m_crossV = nullptr;
    QGraphicsLineItem* m_crossH = nullptr;
    bool m_drawing = false;
};
