#pragma once

#include <QWidget>

class QLabel;
class QFrame;

// The start-up splash: a picture and the status label lLoading whose dot trail grows by one step
// per StepProgress call while the main window and the dialogs are created.
class TFrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget* parent = nullptr);

    // One progress step: counts the step and sets lLoading to text + " Stratavue application " and
    // a trail of 8 x (steps + 1) dots, a blank and "»"; repaints the label at once.
    void StepProgress(const QString& text);
    int StepCount() const { return m_stepCount; }
    // Sets the panel's colour (the entry sequence turns it white).
    void setPanelColor(const QColor& color);

    // The trail after k steps.
    static QString dotTrail(int k);

    QLabel* lLoading;

private:
    QFrame* Panel1;
    int m_stepCount = 0;
};

// Blocks the thread for 300 ms without processing messages (the pause between start-up steps).
void SplashPause();
