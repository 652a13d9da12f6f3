#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

// Edits the machine manager's grids in the cell: a cell that offers choices gets a drop-down list
// (an empty cell proposes its parking text), any other cell a line edit. Picking an item commits
// it at once.
class MachineGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // 1-based row and column -> the items offered (empty: a typed cell), and the text an empty
    // cell proposes.
    using Choices = std::function<QStringList(int row, int col)>;
    using Parking = std::function<QString(int row, int col)>;

    MachineGridDelegate(Choices choices, Parking parking, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_choices(std::move(choices)), m_parking(std::move(parking))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    Choices m_choices;
    Parking m_parking;
};
