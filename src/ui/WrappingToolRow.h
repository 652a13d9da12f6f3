#pragma once

#include <QLayout>

#include <vector>

// A row of tool buttons that wraps onto further rows when the width runs out, so that every button
// stays on screen at any window width (a tool bar outside a main window cannot show what does
// not fit). Items keep their size hints; the layout's height follows its width.
class WrappingToolRow : public QLayout
{
public:
    explicit WrappingToolRow(QWidget* parent = nullptr);
    ~WrappingToolRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The width of the widest item: the row never asks for more than one button's width.
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rows within the rectangle (only measures when place is false); the
    // height used.
    int arrange(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> m_items;
};
