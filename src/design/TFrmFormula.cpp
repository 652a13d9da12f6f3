/*
 * Lets the user type a film formula, pair its letters with material files and turn it into layers.
 * One dialog is reused, so each showing loads the text for the side chosen by the flags. Each
 * change of the text is filtered to the allowed characters and checked for letters that lack a
 * material. OK stores the text and the pairs, expands the formula, and accepts only if the
 * expansion succeeds and the used letters are paired. The caller passes the side in and reads the
 * results back through the dialog's public fields.
 */
#include "design/TFrmFormula.h"

#include "common/DataFolders.h"
#include "ui/MessageHelper.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// The note when typed or pasted characters were left out of the formula: which ones, and what a
// formula holds.
QString formulaDroppedCharactersNote(const QString& dropped)
{
    return QStringLiteral("Not taken: ") + dropped +
           QStringLiteral(". A formula holds the film symbols A, B, C, H, L and M, digits, blanks, \".\", "
                          "\"(\", \")\" and \"^\".");
}

// Kept apart from instance(), so that existing() can look for the dialog without creating it.
std::unique_ptr<TFrmFormula>& dialogHolder()
{
    static std::unique_ptr<TFrmFormula> dialog;
    return dialog;
}

// A drop-down list that reports its list opening and closing.
class PopupComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> onDropDown;
    std::function<void()> onCloseUp;
    // The callback runs before the list opens, so a font set there already applies to the opening
    // list.
    void showPopup() override
    {
        if (onDropDown)
            onDropDown();
        QComboBox::showPopup();
    }
    // The list is closed first, so the callback can move the focus without the open list in the
    // way.
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (onCloseUp)
            onCloseUp();
    }
};

QLabel* captionPanel(const QString& text, QWidget* parent)
{
    auto* panel = new QLabel(text, parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setAlignment(Qt::AlignCenter);
    panel->setMinimumHeight(24);
    return panel;
}

} // namespace

TFrmFormula& TFrmFormula::instance()
{
    auto& dialog = dialogHolder();
    if (!dialog) {
        // The clean-up is registered once, at creation. Left to the static pointer alone, the
        // widget would be destroyed after the application object, which Qt does not allow.
        dialog.reset(new TFrmFormula());
        // The dialog lives until the application object goes.
        qAddPostRoutine([] { dialogHolder().reset(); });
    }
    return *dialog;
}

TFrmFormula* TFrmFormula::existing()
{
    // Null until instance() has been called, and again after the application's clean-up.
    return dialogHolder().get();
}

TFrmFormula::TFrmFormula(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle("Stratavue - Design Formula");
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    Panel1 = captionPanel("Input Medium", this);
    layout->addWidget(Panel1);

    JvMemo1 = new QPlainTextEdit(this);
    JvMemo1->setToolTip("Design formula, e.g. L(LH)^17");
    QFont memoFont = JvMemo1->font();
    memoFont.setPointSize(memoFont.pointSize() + 2);
    memoFont.setBold(true);
    JvMemo1->setFont(memoFont);
    JvMemo1->setFixedHeight(JvMemo1->fontMetrics().lineSpacing() * 4 + 12);
    // Tab moves on to the next control and so never enters the formula as a character.
    JvMemo1->setTabChangesFocus(true);
    // The filter sees keys before the memo does, which lets it save the text as it was before the
    // key.
    JvMemo1->installEventFilter(this);
    connect(JvMemo1, &QPlainTextEdit::textChanged, this, &TFrmFormula::JvMemo1Change);
    layout->addWidget(JvMemo1);

    LettersWithoutMaterial = new QLabel(this);
    LettersWithoutMaterial->setObjectName("LettersWithoutMaterial");
    LettersWithoutMaterial->setStyleSheet("color: #a00000");
    // Room for one line is kept even while the label is empty, since the dialog's size is fixed at
    // the end of the constructor.
    LettersWithoutMaterial->setMinimumHeight(LettersWithoutMaterial->fontMetrics().height());
    layout->addWidget(LettersWithoutMaterial);

    Panel2 = captionPanel("Substrate", this);
    layout->addWidget(Panel2);

    // Pairs 1..3 in the upper row, 4..6 in the lower row: material list, then symbol list.
    auto* pairs = new QGridLayout();
    // Lists 1 to 6 hold materials and 7 to 12 the symbols of the same pairs: list 9 is the symbol
    // of pair 3.
    for (int k = 1; k <= 12; ++k) {
        auto* list = new PopupComboBox(this);
        // A closed list gives the focus away, so that the mouse wheel does not change it.
        list->onCloseUp = [this] { Panel5->setFocus(); };
        ComboBox[k] = list;
        m_lists[k - 1] = list;
        if (k > 6) {
            for (char c : kFormulaSymbolListItems)
                list->addItem(QString(QChar(c)));
            list->setFixedWidth(48);
            const int pair = k - 6;
            // activated is sent for a user's choice only. Code that sets an index has to call
            // SymbolListChange itself, as CB_DesignsChange does.
            connect(list, &QComboBox::activated, this, [this, pair] { SymbolListChange(pair); });
        } else {
            list->setMinimumWidth(120);
        }
        // Qt selects the first item added to an empty list, so the selection is taken back to
        // none.
        list->setCurrentIndex(-1);
    }
    for (int k = 1; k <= 6; ++k) {
        // Each pair takes two columns: pair 5 gives row 1 and column 2, with its symbol in column
        // 3.
        const int row = (k - 1) / 3;
        const int col = ((k - 1) % 3) * 2;
        pairs->addWidget(materialList(k), row, col);
        pairs->addWidget(symbolList(k), row, col + 1);
    }
    layout->addLayout(pairs);

    auto* presets = new QHBoxLayout();
    Panel5 = captionPanel("Select filter design from drop-down menu", this);
    // A label takes no focus by default; without this policy the closed lists could not hand
    // theirs over.
    Panel5->setFocusPolicy(Qt::StrongFocus);
    presets->addWidget(Panel5);
    auto* designs = new PopupComboBox(this);
    CB_Designs = designs;
    // The entries keep the order of formulaPresets(), because CB_DesignsChange uses the list index
    // to find the preset.
    for (const FormulaPreset& preset : formulaPresets())
        CB_Designs->addItem(preset.caption);
    CB_Designs->setMaxVisibleItems(13);
    CB_Designs->setCurrentIndex(-1);
    QFont bold = CB_Designs->font();
    bold.setBold(true);
    CB_Designs->setFont(bold);
    // The open list is shown in the normal font, the closed one in bold.
    designs->onDropDown = [designs] {
        QFont f = designs->font();
        f.setBold(false);
        designs->setFont(f);
    };
    designs->onCloseUp = [this, designs] {
        QFont f = designs->font();
        f.setBold(true);
        designs->setFont(f);
        Panel5->setFocus();
    };
    connect(CB_Designs, &QComboBox::activated, this, &TFrmFormula::CB_DesignsChange);
    presets->addWidget(CB_Designs, 1);
    layout->addLayout(presets);

    auto* buttons = new QHBoxLayout();
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn3 = new QPushButton("  Clear", this);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmFormula::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrmFormula::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrmFormula::BitBtn3Click);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch();
    layout->addLayout(buttons);

    setMaterialNames(materialFolderNames());
    // The width is at least 560, while the height stays what the layout asks for.
    setFixedSize(sizeHint().expandedTo({560, 0}));
}

QStringList TFrmFormula::materialFolderNames()
{
    const std::string& folder = dataFolders().MaterialFilesFolder;
    // An empty path would make QDir list the current directory, so no folder gives no names.
    if (folder.empty())
        return {};
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name);
}

void TFrmFormula::setMaterialNames(const QStringList& names)
{
    for (int k = 1; k <= 6; ++k) {
        QComboBox* list = materialList(k);
        // Clearing drops the earlier choices too. All six lists get the same names and start with
        // nothing selected.
        list->clear();
        list->addItems(names);
        list->setCurrentIndex(-1);
    }
}

// Selects the entry whose whole text matches, including its case. An empty or unknown text leaves
// the list without a selection and returns false.
bool TFrmFormula::selectText(QComboBox* list, const QString& text)
{
    const int index =
        text.isEmpty() ? -1 : list->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    list->setCurrentIndex(index);
    return index >= 0;
}

void TFrmFormula::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TFrmFormula::FormActivate()
{
    // Has to come first: it fills m_allowed, and setting the text below runs the filter in
    // JvMemo1Change, which would drop every character against an empty set.
    JvEdit1Enter();
    // The first side wins if both flags are set. With neither set the memo keeps its text.
    if (FormulaForFirstSide)
        JvMemo1->setPlainText(FormulaTextFS);
    else if (FormulaForSecondSide)
        JvMemo1->setPlainText(FormulaTextSS);
}

std::array<char, 6> TFrmFormula::shownSymbols() const
{
    std::array<char, 6> shown{};
    for (int k = 1; k <= 6; ++k) {
        // A letter counts only together with a material: H without a material is returned as a
        // blank, just like an unused pair. The note and the check on OK therefore treat both
        // alike.
        const bool paired = symbolList(k)->currentIndex() >= 0 && materialList(k)->currentIndex() >= 0;
        const QString letter = paired ? symbolList(k)->currentText() : QString();
        shown[k - 1] = letter.size() == 1 ? letter[0].toLatin1() : ' ';
    }
    return shown;
}

void TFrmFormula::showLettersWithoutMaterial()
{
    // Called after changes of the text and of the symbol lists, because either can supply or take
    // away a letter's material.
    const std::string missing = formulaLettersWithoutSymbol(JvMemo1->toPlainText().toStdString(), shownSymbols());
    QStringList notes;
    if (!m_droppedNote.isEmpty())
        notes << m_droppedNote;
    if (!missing.empty())
        notes << QString::fromStdString("No material yet for " + formulaLetterList(missing) +
                                        ": choose the letter and its material below.");
    // The note on dropped characters comes first, the missing materials on a second line. With
    // neither, the label is emptied.
    LettersWithoutMaterial->setText(notes.join(QLatin1Char('\n')));
}

// Saves the current text and caret as the state to fall back to and refreshes the note. It runs on
// focus, on activation and after a symbol change.
void TFrmFormula::JvEdit1Enter()
{
    m_allowed = formulaAllowedCharacters();
    m_keptText = JvMemo1->toPlainText();
    m_keptCaret = JvMemo1->textCursor().position();
    showLettersWithoutMaterial();
}

// Saves the state before a key takes effect, so that JvMemo1Change can put text, caret and scroll
// position back if the result is too long.
void TFrmFormula::JvEdit1KeyPress()
{
    m_keptCaret = JvMemo1->textCursor().position();
    m_keptScroll = JvMemo1->verticalScrollBar()->value();
    m_keptText = JvMemo1->toPlainText();
}

bool TFrmFormula::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == JvMemo1 && event->type() == QEvent::FocusIn)
        JvEdit1Enter();
    if (watched == JvMemo1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        JvEdit1KeyPress();
        const QString text = key->text();
        // A typed small letter becomes its capital.
        if (text.size() == 1 && text[0] >= 'a' && text[0] <= 'z') {
            // The insertion replaces a selection as typing would and sends textChanged, so the
            // capital goes through the same filter. Returning true keeps the small letter from
            // being typed as well.
            JvMemo1->insertPlainText(text.toUpper());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Filters the text after each change, typed or pasted, and keeps the caret at the same place among
// the remaining characters. It rewrites the memo only when something has to go.
void TFrmFormula::JvMemo1Change()
{
    const QString text = JvMemo1->toPlainText();
    QString filtered;
    const int caret = JvMemo1->textCursor().position();
    int removedBeforeCaret = 0;
    QString dropped;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The range is tested before the conversion, since characters outside Latin-1 have no
        // usable one-byte form to look up.
        if (c.unicode() < 128 && m_allowed.find(c.toLatin1()) != std::string::npos) {
            filtered += c;
            continue;
        }
        // Only characters removed before the caret shift it. With "LxH" and the caret after x, one
        // is removed and the caret moves from 2 to 1.
        if (i < caret)
            ++removedBeforeCaret;
        // Each dropped character is named once. A line break is removed without mention, as it
        // could not be shown usefully in the note.
        if (!dropped.contains(c) && c != QLatin1Char('\n'))
            dropped += c;
    }
    // What the formula cannot hold is not dropped without a word; the note stays while the formula
    // is typed on, until the next character left out or an empty formula.
    if (!dropped.isEmpty())
        m_droppedNote = formulaDroppedCharactersNote(dropped);
    else if (text.isEmpty())
        m_droppedNote.clear();
    int newCaret = caret - removedBeforeCaret;
    // At most 255 characters: a key or paste beyond that is refused.
    if (filtered.size() > kFormulaMaxLength && m_keptText.size() <= kFormulaMaxLength) {
        // The whole change is taken back, not cut to length: at 255 characters one more key gives
        // 256 and restores the 255. This needs a kept text that is itself within the limit.
        filtered = m_keptText;
        newCaret = m_keptCaret;
    }
    // Unchanged text is not set again, because setPlainText would reset the caret and the undo
    // history.
    if (filtered == text) {
        showLettersWithoutMaterial();
        return;
    }
    // Blocks textChanged during the rewrite, which would otherwise call this method again from
    // within.
    const QSignalBlocker blocker(JvMemo1);
    JvMemo1->setPlainText(filtered);
    QTextCursor cursor = JvMemo1->textCursor();
    // The caret may come from the saved state, so it is held within the new text; a position
    // beyond the end would not be accepted.
    cursor.setPosition(std::clamp(newCaret, 0, static_cast<int>(filtered.size())));
    JvMemo1->setTextCursor(cursor);
    // Setting the text scrolls back to the top. The saved scroll position fits only if the saved
    // text is back.
    if (filtered == m_keptText)
        JvMemo1->verticalScrollBar()->setValue(m_keptScroll);
    showLettersWithoutMaterial();
}

// Keeps each letter in one pair at most. The pair just changed gives way: if pair 1 has H and H is
// chosen in pair 4, pair 4 is emptied.
void TFrmFormula::SymbolListChange(int pair)
{
    QComboBox* changed = symbolList(pair);
    const QString shown = changed->currentText();
    // The loop condition stops as soon as the changed list has lost its selection, so the
    // comparison ends at the first duplicate.
    for (int k = 1; k <= 6 && changed->currentIndex() >= 0; ++k)
        if (k != pair && symbolList(k)->currentIndex() >= 0 && symbolList(k)->currentText() == shown)
            changed->setCurrentIndex(-1);
    QComboBox* material = materialList(pair);
    // A pair without a letter loses its material as well, and a new letter gets the first material
    // if none was chosen. Half-filled pairs are avoided this way as long as there are materials to
    // offer.
    if (changed->currentIndex() < 0)
        material->setCurrentIndex(-1);
    else if (material->currentIndex() < 0 && material->count() > 0)
        material->setCurrentIndex(0);
    JvEdit1Enter();
}

void TFrmFormula::CB_DesignsChange(int index)
{
    if (index < 0 || index >= static_cast<int>(formulaPresets().size()))
        return;
    const FormulaPreset& preset = formulaPresets()[index];
    // The old letters have to go first; one left in a later pair would make SymbolListChange
    // refuse the same letter from the preset.
    Formula_Initialize_ALL_Objects();
    for (int k = 1; k <= 6; ++k) {
        // A blank marks a pair the preset does not use; it stays empty after the reset.
        if (preset.symbols[k - 1] == ' ')
            continue;
        symbolList(k)->setCurrentIndex(symbolList(k)->findText(QString(QChar(preset.symbols[k - 1]))));
        SymbolListChange(k);
    }
    // Set after the pairs, so the check for letters without material already finds them and shows
    // no passing note.
    JvMemo1->setPlainText(preset.formula);
    CB_Designs->setCurrentIndex(index);
    Panel5->setFocus();
}

void TFrmFormula::Formula_Initialize_ALL_Objects()
{
    // Emptying the memo also clears the note on dropped characters, through JvMemo1Change.
    JvMemo1->clear();
    for (QComboBox* list : m_lists)
        list->setCurrentIndex(-1);
}

// Empties the pairs whose letter does not occur in the formula. For L(LH)^17 the pairs of L and H
// stay and one with M is cleared.
void TFrmFormula::ClearUnusedFilmSymbols()
{
    const QString text = JvMemo1->toPlainText();
    for (int k = 1; k <= 6; ++k) {
        const QString letter = symbolList(k)->currentText();
        if (symbolList(k)->currentIndex() < 0 || letter.isEmpty() || !text.contains(letter)) {
            symbolList(k)->setCurrentIndex(-1);
            materialList(k)->setCurrentIndex(-1);
        }
    }
}

void TFrmFormula::BitBtn1Click()
{
    // Done before the pairs are stored, so that the stored names and symbols belong to letters the
    // formula uses.
    ClearUnusedFilmSymbols();
    const QString text = JvMemo1->toPlainText();
    if (text.size() <= kFormulaMaxLength) {
        (FormulaForFirstSide ? FormulaResultFS : FormulaResultSS) = text;
        // Text and pairs are stored before the checks, so they are set even if the formula is then
        // refused. Callers have to go by FormulaAccepted. Names are cut to 12 characters; an empty
        // pair stores empty texts.
        for (int k = 1; k <= 6; ++k) {
            FormulaMaterialNames[k - 1] = materialList(k)->currentText().left(12);
            FormulaSymbolChars[k - 1] = symbolList(k)->currentText().left(1);
        }
    }
    const FormulaExpansion expansion = expandFormula(text.toStdString(), ThicknessUnit);
    if (!expansion.accepted) {
        showError(QString::fromStdString(expansion.message), this);
        // A negative caret means the message has no position in the text. Otherwise the cursor is
        // put there, at most at the end, so the user can correct it.
        if (expansion.caret >= 0) {
            JvMemo1->setFocus();
            QTextCursor cursor = JvMemo1->textCursor();
            cursor.setPosition(std::min(expansion.caret, static_cast<int>(text.size())));
            JvMemo1->setTextCursor(cursor);
        }
        return;
    }
    // A formula can expand correctly and still use a letter without a material, so this is checked
    // separately, and the dialog stays open.
    const std::string missing = formulaLettersWithoutSymbol(text.toStdString(), shownSymbols());
    if (!missing.empty()) {
        showError(QString::fromStdString(formulaLettersWithoutMaterialMessage(missing)), this);
        return;
    }
    // The layers are handed over only here, after both checks, together with the flag that says
    // they are valid.
    FormulaLayers = expansion.layers;
    FormulaAccepted = true;
    accept();
}

void TFrmFormula::BitBtn2Click()
{
    FormulaCancelled = true;
    // reject leads to done, so the unused pairs are cleared on this way out too.
    reject();
}

void TFrmFormula::BitBtn3Click()
{
    // Clears the formula and the chosen preset but leaves the letter and material pairs for the
    // next formula.
    JvMemo1->clear();
    JvMemo1->setFocus();
    JvMemo1->moveCursor(QTextCursor::Start);
    CB_Designs->setCurrentIndex(-1);
}

// Both accept and reject end here, so the pairs are tidied however the dialog is closed. After OK
// this is a second run with nothing left to clear.
void TFrmFormula::done(int result)
{
    ClearUnusedFilmSymbols();
    QDialog::done(result);
}
