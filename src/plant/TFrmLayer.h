#pragma once

#include "plant/LayerReport.h"
#include "ui/LayerInformationWindow.h"

#include <QColor>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QPointF>

#include <functional>
#include <optional>

struct LayerPointInfo;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QStackedWidget;
class QTextEdit;
class QToolBar;
class QValueAxis;
class QWidget;

// A hidden numeric field with fixed decimals: callers set its value and copy its text into a
// value panel, so every caller formats alike.
class FormattingField : public QLineEdit
{
public:
    FormattingField(int decimals, QWidget* parent);
    void setValue(double value);
    double value() const { return m_value; }

private:
    int m_decimals;
    double m_value = 0.0;
};

// The Layer Information window: one layer of a run sheet on one page (the layer's data, its
// monitor chip and its predicted signal curve). Modal, 620 x 580; the one instance is created on
// first use (FrmLayer()) and kept. It computes nothing: callers fill the panels, the caption,
// the design field, LayerInfoSourceCaption and Series1, then show it modally. Closing empties
// the curve and undoes the zoom.
class TFrmLayer : public QDialog, public LayerInformationWindow
{
    Q_OBJECT
public:
    explicit TFrmLayer(QWidget* parent = nullptr);

    // Paints the chart with the program's chart look when the window shows (set by the caller;
    // without it the chart keeps Qt's look).
    std::function<void(QChart*)> chartLook;

    // Fills the caption and every panel from a run-sheet layer.
    void showLayerInfo(const LayerPointInfo& info);
    // Puts the layer's predicted signal (thickness [nm], signal [%]) into Series1.
    void setCurve(const QList<QPointF>& points, const QColor& colour);
    // LayerInformationWindow: fills the window and shows it modally, centred.
    void showLayerDetail(const LayerPointInfo& info, const QList<QPointF>& curve, const QColor& colour,
                         const QString& sourceCaption, bool processRunning) override;

    void FormActivate();
    void JvXPB2Click(); // Close

    // The layer report (TFrmLayerReport.cpp).
    // Read off the window's thread; `then` runs once it is in. False when it failed, the editor
    // unchanged.
    bool BuildLayerInfoReport(std::function<void()> then = {});
    // Runs `action` on the summary: the one shown, or else one built for it.
    void withLayerSummary(const std::function<void()>& action);
    LayerReportFields layerReportFields() const;
    void JvXPB1Click();       // toggle "Summary" / "Layer Info"
    void ToolButton1Click();  // Save Summary
    void ToolButton2Click();  // Print Preview
    void ToolButton3Click();  // Print
    void ToolButton10Click(); // Delete Summary
    void ToolButton6Click();  // Select Cell
    void ToolButton7Click();  // Fill Color
    QAction *ToolButton1 = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr, *ToolButton10 = nullptr,
            *ToolButton5 = nullptr, *ToolButton11 = nullptr, *ToolButton6 = nullptr, *ToolButton7 = nullptr,
            *JvXPB1 = nullptr;

    // The text the caller set before filling the window (its own caption or run sheet name).
    QString LayerInfoSourceCaption;

    QToolBar* ToolBar1 = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* Panel2 = nullptr;          // the information page
    QTextEdit* RichViewEdit1 = nullptr; // the report editor behind it
    QLineEdit* JvEdit1 = nullptr;       // design
    QLabel* Panel52 = nullptr;          // machine configuration
    QLabel *Panel13 = nullptr, *Panel15 = nullptr, *Panel6 = nullptr, *Panel16 = nullptr, *Panel17 = nullptr,
           *Panel18 = nullptr, *Panel19 = nullptr, *Panel20 = nullptr, *Panel21 = nullptr, *Panel22 = nullptr,
           *Panel48 = nullptr, *Panel23 = nullptr, *Panel33 = nullptr, *Panel50 = nullptr, *Panel53 = nullptr,
           *Panel55 = nullptr, *Panel57 = nullptr;
    QLabel *Panel35 = nullptr, *Panel37 = nullptr, *Panel38 = nullptr, *Panel39 = nullptr, *Panel40 = nullptr,
           *Panel41 = nullptr, *Panel42 = nullptr;
    FormattingField *JvEdit1L = nullptr, *JvEdit3L = nullptr, *JvEdit4L = nullptr, *JvEdit2L = nullptr;
    QChart* Chart1 = nullptr;
    QChartView* chartView = nullptr;
    QLineSeries* Series1 = nullptr;
    QValueAxis *LeftAxis = nullptr, *BottomAxis = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void buildReportTools();
    void setEditingToolsEnabled(bool enabled);
    void fitAxes();
};

// The program's one Layer Information window, created on first use.
TFrmLayer& FrmLayer();
