#pragma once

#include "design/DesignFormula.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The design formula dialog: the formula memo, six material/symbol pairs, the sample designs and
// OK, Cancel and Clear. One dialog serves both sides of every design window; it is created on
// first use and kept. Its public members are the formula's program-wide values.
class TFrmFormula : public QDialog
{
    Q_OBJECT
public:
    // The one dialog of the program (created on first use).
    static TFrmFormula& instance();
    // The dialog when it exists, else nullptr.
    static TFrmFormula* existing();

    void FormActivate();
    void JvEdit1Enter(); // rebuilds the input filter from the symbol lists
    void JvMemo1Change();
    // Symbol list change of pair 1..6 (ComboBox7Change .. ComboBox12Change).
    void SymbolListChange(int pair);
    void CB_DesignsChange(int index);
    void BitBtn1Click(); // OK
    void BitBtn2Click(); // Cancel
    void BitBtn3Click(); // Clear
    void Formula_Initialize_ALL_Objects();
    void ClearUnusedFilmSymbols();

    // Material list k and symbol list k of pair k = 1..6.
    QComboBox* materialList(int pair) const { return m_lists[pair - 1]; }
    QComboBox* symbolList(int pair) const { return m_lists[pair + 5]; }
    // Fills the six material lists with the same names, in order (no selection).
    void setMaterialNames(const QStringList& names);
    // The file names of the material folder, refreshed.
    static QStringList materialFolderNames();
    // Selects the item with that text; false (and no selection) when there is none.
    static bool selectText(QComboBox* list, const QString& text);

    // --- the formula's program-wide values -------------------------------------------------------
    QString FormulaTextFS;
    QString FormulaTextSS;
    bool FormulaForFirstSide = true;
    bool FormulaForSecondSide = false;
    QString FormulaResultFS;
    QString FormulaResultSS;
    std::array<QString, kFormulaPairs> FormulaMaterialNames;
    std::array<QString, kFormulaPairs> FormulaSymbolChars;
    std::vector<FormulaLayer> FormulaLayers; // symbols and thicknesses of the expanded formula
    bool FormulaAccepted = false;
    bool FormulaCancelled = false;
    // Set when the design refused a material of the accepted formula; the dialog then comes back.
    bool FormulaRefused = false;
    int ThicknessUnit = 0;
    std::map<char, QString> SymbolMaterial; // material of each film symbol, for the apply

    // --- controls --------------------------------------------------------------------------------
    QPlainTextEdit* JvMemo1 = nullptr;
    QComboBox* ComboBox[13] = {}; // [1] .. [12]
    QComboBox* CB_Designs = nullptr;
    QLabel* Panel1 = nullptr;
    QLabel* Panel2 = nullptr;
    QLabel* Panel5 = nullptr;
    QLabel* LettersWithoutMaterial = nullptr; // names the formula's letters no pair gives a material
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void done(int result) override;

private:
    explicit TFrmFormula(QWidget* parent = nullptr);
    void JvEdit1KeyPress();
    // The letters the six pairs give a material (' ' for a pair without letter or material).
    std::array<char, 6> shownSymbols() const;
    // The formula's letters without a pair, named below the memo.
    void showLettersWithoutMaterial();

    std::array<QComboBox*, 12> m_lists{};
    std::string m_allowed;
    QString m_keptText; // filtered text before the last key
    QString m_droppedNote; // says which typed or pasted characters the formula did not take
    int m_keptCaret = 0;
    int m_keptScroll = 0;
};
