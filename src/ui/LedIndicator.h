#pragma once

#include <QColor>
#include <QWidget>

// A round indicator lamp: a lit colour when on; when off a colour of its own, or else a dark shade
// of the lit one.
class LedIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit LedIndicator(QWidget* parent = nullptr, QColor onColor = QColor(0, 255, 0));

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QColor onColor() const { return m_onColor; }
    void setOnColor(const QColor& color);
    // The colour shown while off; an invalid colour goes back to the dark shade of the lit one.
    QColor offColor() const { return m_offColor; }
    void setOffColor(const QColor& color);

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_onColor;
    QColor m_offColor;
    bool m_on = false;
};
