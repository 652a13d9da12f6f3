#pragma once

#include <QAbstractTableModel>

#include <functional>

class GridSheet;

// Qt table model over a GridSheet owned by the window. Rows and columns are the sheet's used size;
// model index (r, c) is sheet cell (r + 1, c + 1). Cells show as text in their number formats,
// numbers right-aligned; column headings show the sheet's headings (column letters when unset).
//
// An edit goes through the entry check before it reaches the sheet:
//   1. a validation rule of the sheet that covers the cell refuses a non-number or a number out of
//      range, showing the rule's message through the message helper (warning icon);
//   2. the window's entry handler (setEntryHandler) may refuse it by returning false (it shows its
//      own message);
//   3. the text is written with GridSheet::setEntry (unless the handler writes the sheet itself,
//      setHandlerWritesSheet), and cellEdited(row, col) is emitted (1-based).
// A refused entry emits entryRefused(row, col). A protected sheet refuses edits of locked columns;
// setReadOnly(true) refuses every edit.
// After changing the sheet directly, the window calls refresh() (or refreshCells for a range).
class GridSheetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Gets the 1-based cell and the entered text; returns false to refuse the entry.
    using EntryHandler = std::function<bool(int row, int col, const QString& text)>;

    explicit GridSheetModel(GridSheet& sheet, QObject* parent = nullptr);

    GridSheet& sheet() const { return m_sheet; }
    void setEntryHandler(EntryHandler handler) { m_entryHandler = std::move(handler); }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    // With true, an entry the handler accepts is one it has already written into the sheet itself
    // (the model then only shows it); the handler still returns false to refuse.
    void setHandlerWritesSheet(bool writes) { m_handlerWritesSheet = writes; }

    // Re-reads the whole sheet (size, headings, cells). While the size is unchanged the cells and
    // headings are re-read in place, so an open editor, the current cell and the focus stay;
    // a changed size resets the model. Emits refreshed() either way.
    void refresh();
    // Re-reads the cells of a 1-based range whose size did not change.
    void refreshCells(int row1, int col1, int row2, int col2);

    // Runs the entry check and writes the entry as an edit in the view does; false when refused.
    bool enterText(int row, int col, const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Spreadsheet column letters: 1 -> "A", 26 -> "Z", 27 -> "AA".
    static QString columnLetters(int col);

signals:
    void cellEdited(int row, int col);
    void entryRefused(int row, int col);
    void refreshed();

private:
    bool isEditable(int row, int col) const;

    GridSheet& m_sheet;
    EntryHandler m_entryHandler;
    bool m_readOnly = false;
    bool m_handlerWritesSheet = false;
    // The size the views were last told about.
    int m_shownRows = 0;
    int m_shownCols = 0;
};
