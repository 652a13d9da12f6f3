#pragma once

#include <QColor>
#include <QStringList>
#include <QStyledItemDelegate>

// Paints and edits a layer grid: rows alternate between two colours, the column of the current
// thickness unit shows its even rows in the accent colour, and the material column is edited
// through a drop-down list of the materials the design may use.
class LayerGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr QRgb kOddRowColour = 0xFFFFFF;
    static constexpr QRgb kEvenRowColour = 12898211; // 0x00BBGGRR
    static constexpr QRgb kAccentColour = 16768220;  // 0x00BBGGRR

    explicit LayerGridDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void setMaterials(const QStringList& materials) { m_materials = materials; }
    const QStringList& materials() const { return m_materials; }
    // 1-based column whose even rows take the accent colour.
    void setAccentColumn(int col) { m_accentColumn = col; }
    int accentColumn() const { return m_accentColumn; }
    // Background colour of a 1-based cell.
    QColor cellColour(int row, int col) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QStringList m_materials;
    int m_accentColumn = 5;
};
