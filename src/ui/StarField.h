#pragma once

#include <QWidget>

#include <vector>

class QTimer;

// A field of stars flying towards the viewer, shown by progress windows to say that work goes on.
class StarField : public QWidget
{
public:
    StarField(int stars, int speed, QWidget* parent);
    void setRunning(bool running);
    bool running() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Star
    {
        double x = 0, y = 0, z = 1000;
    };
    void place(Star& s, bool anyDepth);
    void step();

    int m_speed;
    std::vector<Star> m_stars;
    QTimer* m_timer = nullptr;
};
