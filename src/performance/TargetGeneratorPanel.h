#pragma once

#include "performance/TargetList.h"

#include <QLineEdit>
#include <QWidget>

class QPushButton;

// A numeric edit with a range and a number of decimals (0: whole numbers). Leaving it rounds the
// value, brings it into the range and announces left(); a text that is not a number takes back the
// last value.
class TargetNumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    TargetNumberEdit(double minimum, double maximum, int decimals, double value, QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    void setRange(double minimum, double maximum);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // The field's name in the message that refuses an entry ("Iteration Count").
    void setFieldName(const QString& name) { m_fieldName = name; }

signals:
    void left();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void accept();

    double m_minimum, m_maximum;
    int m_decimals;
    QString m_fieldName;
    double m_value = 0.0;
};

// The generator controls of the optimization window: a wavelength x angle grid, type, polarization,
// target, tolerance and weight, with Insert, Replace and Clear All acting on targetList().
//
//   auto* generator = new TargetGeneratorPanel(this);
//   generator->setLambdaRange(plotMin, plotMax);            // the design's plot range
//   connect(generator, &TargetGeneratorPanel::targetsChanged, this, [this] {
//       grid->reload(); grid->goToFirstRow(); redrawMarkers(); showCount(); });
//
// The edits follow the generator rules on leaving; Insert is enabled only while the list holds
// Target Functions (only Replace fills an empty list).
class TargetGeneratorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TargetGeneratorPanel(QWidget* parent = nullptr);

    TargetGenerator generator() const;
    // The wavelength edits take this range (window creation); the limits narrow what they accept.
    void setLambdaRange(double minimum, double maximum);
    void setLambdaLimits(double minimum, double maximum);
    // Insert follows the list's count.
    void updateButtons();

    void insert();
    void replace();
    void clearAll();

    TargetNumberEdit *JvEdit1, *JvEdit2, *JvEdit3;        // wavelength minimum, maximum, intervals
    TargetNumberEdit *JvEdit4, *JvEdit5, *JvEdit6;        // angle minimum, maximum, intervals
    TargetNumberEdit *JvEdit7, *JvEdit8, *JvEdit9;        // target, tolerance, weight
    QPushButton* JvXPButton8;                             // type: "Refle. [%]" / "Trans. [%]"
    QPushButton* JvXPButton9;                             // polarization: "Average", "S - Pol", "P - Pol"
    QPushButton *JvXPButton3, *JvXPButton4, *JvXPButton5; // Insert, Replace, Clear All

signals:
    // The list changed through Insert, Replace or Clear All: the grid goes to its first row, the
    // markers and the count display follow.
    void targetsChanged();

private:
    void leaveMinimum(TargetNumberEdit* minimum, TargetNumberEdit* maximum, TargetNumberEdit* intervals);
    void leaveMaximum(TargetNumberEdit* minimum, TargetNumberEdit* maximum, TargetNumberEdit* intervals);
    void leaveIntervals(TargetNumberEdit* minimum, TargetNumberEdit* maximum, TargetNumberEdit* intervals);
};
