/*
 * Carries out the display side of a run's start, resume, stop and reset on the main window. The
 * values shown are fetched from the window's process grids, state and sub-views at the moment of
 * the call, so those have to be up to date first. What one step locks another releases:
 * showStarting disables the start layer and showIdle enables it again. The stop note is the one
 * widget this class creates, and it outlasts the call that opens it.
 */
#include "monitor/process/RunButtonsView.h"

#include "common/NumberFormat.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/process/LayerPreparationView.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/OpticalLayerView.h"
#include "monitor/process/LogViewerPages.h"
#include "monitor/process/ManualEntryPanel.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/MessageHelper.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

namespace {

// Without autoFillBackground a child widget normally lets its parent show through, and the palette
// colour would not be seen.
void setLampColor(QWidget* widget, const QColor& color)
{
    if (widget == nullptr)
        return;
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

void setChartTitle(QChartView* view, const QString& title, int pointSize)
{
    if (view == nullptr || view->chart() == nullptr)
        return;
    QFont font = view->chart()->titleFont();
    font.setPointSize(pointSize);
    view->chart()->setTitleFont(font);
    // Titles are drawn as rich text: non-breaking blanks keep their spacing.
    QString text = title;
    text.replace(QLatin1Char(' '), QChar(0x00A0));
    view->chart()->setTitle(text);
}

QString nowText()
{
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), QLocale::LongFormat);
}

} // namespace


// The leading :: selects the free function; a plain call would find this member first and not
// compile with two arguments.
void RunButtonsView::showInformation(const std::string& text)
{
    ::showInformation(QString::fromStdString(text), &m_window);
}

void RunButtonsView::showStarting()
{
    m_window.showRunButtons();
    m_window.StartLayer->setEnabled(false);
    setLampColor(m_window.JvGHP3, QColor(0, 255, 0));
    if (m_window.manualEntryPanel != nullptr)
        m_window.manualEntryPanel->startPressed();
}

void RunButtonsView::showFreshRun()
{
    m_window.logPages().runStarted();
}

// Clears the crystal trend before scaling it for the resumed layer, so old points do not stand on
// the new axes.
void RunButtonsView::showResume(int layer)
{
    LayerTrendView& trend = m_window.layerTrendView();
    trend.clearCrystalTrend();
    const MonitorProcessModel& process = m_window.process();
    const double rate = process.grid(MonitorGrid::F1Book4).number(layer, 4);
    // The grid's figure is divided by 100, while a typed target is used as it stands: a cell of
    // 250 gives 2.5, and a typed 3 gives 3.
    double target = process.grid(MonitorGrid::F1Book6).number(layer, 3) / 100.0;
    double manual = 0.0;
    const std::string& typed = m_window.state().ManualTarget;
    // A single blank means no manual target. Text that does not parse leaves the grid's target in
    // force.
    if (typed != " " && parseNumber(typed, manual))
        target = manual;
    trend.scaleCrystalTrend(rate, target);
    const std::string material = trend.JvGHP7 != nullptr ? trend.JvGHP7->text().toStdString() : std::string();
    trend.showLayerTitle(NextLayerSequence::layerTitle(layer, material));
}

void RunButtonsView::clearDataChart()
{
    m_window.logPages().ClearAllSClick();
}

// Locking closes the run number and two pages; unlocking opens them and also resets the log pages.
void RunButtonsView::lockRunPages(bool locked)
{
    m_window.RunNo->setReadOnly(locked);
    // The page constants serve as tab indexes, so they must follow the order of the tabs. An index
    // without a page is skipped.
    for (int page : {int(TFrmDEPMO::SourcesPage_), int(TFrmDEPMO::SensorsTimersPage_)})
        if (QWidget* widget = m_window.PageControl1->widget(page))
            widget->setEnabled(!locked);
    if (!locked)
        m_window.logPages().runReset();
}

// The lamp turns red in either case, but the chart titles are rewritten only for a stop during
// deposition, when there is a thickness and signal to record.
void RunButtonsView::showStopped(int layer, bool deposit)
{
    m_window.showRunButtons();
    setLampColor(m_window.JvGHP3, QColor(255, 0, 0));
    if (!deposit)
        return;
    const QString prefix = QStringLiteral("Stopped - Layer ") + QString::number(layer);
    const std::string thickness = m_window.currentThickness();
    const QLabel* lambda = m_window.opticalLayerView().panel("Panel110");
    const QString wavelength = lambda != nullptr ? lambda->text() : QString();
    // For layer 3 at thickness 1.25 the title begins "Stopped - Layer 3 - Th(kÅ) = 1.25", followed
    // by the date and time.
    setChartTitle(m_window.Charts[1],
                  prefix + QStringLiteral(" - Th(k") + QChar(0x00C5) + QStringLiteral(") = ") +
                      QString::fromStdString(thickness) + QStringLiteral("     ") + nowText(),
                  10);
    setChartTitle(m_window.Charts[2],
                  prefix + QStringLiteral(" - F/S = ") + wavelength + QStringLiteral(" / ") +
                      QString::fromStdString(formatNumber(m_window.state().TermSignal, "0.00")) +
                      QStringLiteral("     ") + nowText(),
                  10);
}

void RunButtonsView::disableRunButtons()
{
    m_window.showRunButtons();
}

// Returns the window to its state before a run: the stop note is closed, the manual target
// dropped, and the start layer is back at 1 and open for entry.
void RunButtonsView::showIdle()
{
    showStopNote("");
    m_window.clearManualTarget();
    m_window.RunNo->clear();
    m_window.RunNo->setReadOnly(false);
    m_window.showRunButtons();
    m_window.StartLayer->setValue(1);
    m_window.StartLayer->setEnabled(true);
    m_window.JvGHP3->setText(QStringLiteral(" "));
    m_window.preparationView().clearLayerPanels();
    if (QLabel* material = m_window.layerTrendView().JvGHP7)
        material->setText(QStringLiteral(" "));
}

void RunButtonsView::showManualTargetItems()
{
    // The resume block's rows of the layer group: the thicknesses and the termination. The crystal
    // read-out keeps the thickness reached, which the layer goes on from.
    LayerPreparationView& view = m_window.preparationView();
    view.showItems(3, 4, 7);
    view.showItems(3, 10, 10);
}

// An empty line takes the present note away instead of showing a blank one.
void RunButtonsView::showOperatorNote(const std::string& line)
{
    if (line.empty())
        m_window.StatusBar1->clearMessage();
    else
        m_window.StatusBar1->showMessage(QString::fromStdString(line));
}

// An empty note closes the box, and a further note while it is open replaces its text, so notes do
// not pile up as separate windows.
void RunButtonsView::showStopNote(const std::string& note)
{
    if (note.empty()) {
        if (m_stopNote != nullptr)
            m_stopNote->close();
        return;
    }
    // Not modal: the run's jobs go on while the operator reads it, and RESUME stays at hand.
    if (m_stopNote == nullptr) {
        m_stopNote = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(AppCaption), QString(),
                                     QMessageBox::Ok, &m_window);
        m_stopNote->setObjectName(QStringLiteral("StopNote"));
        m_stopNote->setModal(false);
        // The box is deleted once it closes, whether by the operator or by the code above. The
        // null tests here count on m_stopNote being null after that.
        m_stopNote->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_stopNote->setText(QString::fromStdString(note));
    m_stopNote->show();
    m_stopNote->raise();
}

// The line goes to the session's notes as well as the status display, where a later text can
// replace it.
void RunButtonsView::noteResetProblem(const std::string& line)
{
    m_window.session().note(line);
    m_window.showStatusText(line);
}
