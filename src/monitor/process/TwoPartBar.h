#pragma once

#include <QBoxLayout>
#include <QFrame>
#include <QResizeEvent>

#include <algorithm>

// A bar of two parts: side by side while its width holds both, else the second below the first. It
// asks only for the width of its wider part, so a narrow window gets two rows instead of a cut bar.
class TwoPartBar : public QFrame
{
public:
    explicit TwoPartBar(QWidget* parent) : QFrame(parent), m_rows(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_rows->setContentsMargins(4, 2, 4, 2);
        m_rows->setSizeConstraint(QLayout::SetNoConstraint);
    }
    enum Stretch { FirstStretches, SecondStretches };
    // The part that stretches takes the width the other leaves side by side.
    void setParts(QWidget* first, QWidget* second, Stretch stretch = FirstStretches)
    {
        m_first = first;
        m_second = second;
        m_rows->addWidget(first, stretch == FirstStretches ? 1 : 0);
        m_rows->addWidget(second, stretch == SecondStretches ? 1 : 0);
    }
    void setInnerMargins(const QMargins& margins) { m_rows->setContentsMargins(margins); }
    QSize minimumSizeHint() const override
    {
        if (m_first == nullptr || m_second == nullptr)
            return QFrame::minimumSizeHint();
        const int wider = std::max(m_first->minimumSizeHint().width(), m_second->minimumSizeHint().width());
        return {wider + sideMargins(), m_rows->minimumSize().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        if (m_first == nullptr || m_second == nullptr)
            return;
        const int oneRow = m_first->minimumSizeHint().width() + m_rows->spacing() +
                           m_second->minimumSizeHint().width() + sideMargins();
        const auto direction = width() >= oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (m_rows->direction() != direction) {
            m_rows->setDirection(direction);
            updateGeometry();
        }
    }

private:
    int sideMargins() const
    {
        const QMargins frame = contentsMargins();
        const QMargins inner = m_rows->contentsMargins();
        return frame.left() + frame.right() + inner.left() + inner.right();
    }

    QBoxLayout* m_rows;
    QWidget* m_first = nullptr;
    QWidget* m_second = nullptr;
};
