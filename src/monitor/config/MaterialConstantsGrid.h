#pragma once

#include <QWidget>

#include <array>
#include <string>

class QToolButton;
class QTableWidget;

// "Library of Material Constants": the material constants table in a grid with its record
// navigator. The user reads density and Z-ratio here and types them into the editor; the navigator
// adds, edits and deletes records. A changed or inserted row is written by Post or when another row
// is chosen; Cancel and Refresh show the table as stored.
class MaterialConstantsGrid : public QWidget
{
    Q_OBJECT
public:
    explicit MaterialConstantsGrid(QWidget* parent = nullptr);

    // Reads the table again; an unreadable table leaves the grid empty.
    void showMaterialConstants();
    // Selects the row of `formula`; false when the grid has none.
    bool selectFormula(const QString& formula);

    enum Button
    {
        First,
        Prior,
        Next,
        Last,
        Insert,
        Delete,
        Edit,
        Post,
        Cancel,
        Refresh,
        ButtonCount
    };
    void navigatorClick(Button button);

    QTableWidget* DBGrid1 = nullptr;
    QWidget* DBNavigator1 = nullptr;
    std::array<QToolButton*, ButtonCount> navigator{};

private:
    enum class Mode
    {
        Browse,
        Edit,
        Insert
    };
    void fillRow(int row, const QString& formula, const QString& name, double density, double zRatio);
    void startEditing(Mode mode, int row);
    // Writes the edited row; false when the table refused it (the row stays in editing).
    bool post();
    void updateButtons();

    Mode m_mode = Mode::Browse;
    int m_editedRow = -1;
    std::string m_editedFormula; // the stored formula of the row being edited
    bool m_filling = false;
};
