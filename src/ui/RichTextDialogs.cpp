/*
 * Builds the dialogs used to edit rich text, plus a hover grid for picking a table size; the code
 * works on formats and plain values and leaves the document itself to the caller. The caller
 * passes in the current state, then reads the result from a getter such as format() or from the
 * public widget pointers. The paragraph and table dialogs fill their boxes first, stamp each with
 * its starting value through remember(), and later use changed() to decide what to write into a
 * copy of the original format. The find dialog and the size picker report while they are open,
 * through button clicks and the picked signal.
 */
#include "ui/RichTextDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Document pixels (1/96 inch) and points (1/72 inch).
double toPoints(double pixels)
{
    // 72/96 = 0.75, so 20 px become 15 pt; toPixels() is the inverse.
    return pixels * 0.75;
}
double toPixels(double points)
{
    return points / 0.75;
}

QDoubleSpinBox* pointBox(QWidget* parent, double pixels, double minimum = 0.0)
{
    auto* box = new QDoubleSpinBox(parent);
    // The range has to be set before the value, because setValue() clamps and a new box stops at
    // 99.99.
    box->setRange(minimum, 1000.0);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" pt"));
    // The box rounds to its one decimal: 5 px is 3.75 pt and is shown as 3.8. Converting that back
    // would give about 5.07 px, which is why format() writes back only boxes that changed.
    box->setValue(toPoints(pixels));
    return box;
}

// Wires the buttons to accept() and reject() but leaves placing them to the caller, which adds the
// returned box to its own layout.
QDialogButtonBox* okCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A field changed when its value differs from the value it was filled with.
bool changed(const QDoubleSpinBox* box)
{
    // An exact comparison of doubles works here because both sides were read from the same box
    // after its rounding. A field that is edited and then set back to its starting value counts as
    // unchanged.
    return box->value() != box->property("initial").toDouble();
}
bool changed(const QSpinBox* box)
{
    return box->value() != box->property("initial").toInt();
}
bool changed(const QComboBox* box)
{
    return box->currentIndex() != box->property("initial").toInt();
}
// Call this only after the box has its starting value: it stores what the box really holds after
// clamping and rounding, not what was passed to it.
template <typename Box> void remember(Box* box)
{
    // The branch must be chosen at compile time, since QComboBox has no value() and the other
    // branch would not compile for it.
    if constexpr (std::is_same_v<Box, QComboBox>)
        box->setProperty("initial", box->currentIndex());
    else
        box->setProperty("initial", box->value());
}

// Indexed by the position in the alignment box, so this order, the items added in alignmentBox()
// and the numbers returned by alignmentIndex() have to change together.
const Qt::Alignment kAlignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};

int alignmentIndex(Qt::Alignment alignment)
{
    // Vertical flags are masked off first, so they can't influence the result. An alignment with
    // no horizontal flag falls through to 0, left.
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal & (Qt::AlignRight | Qt::AlignTrailing))
        return 2;
    if (horizontal & Qt::AlignHCenter)
        return 1;
    if (horizontal & Qt::AlignJustify)
        return 3;
    return 0;
}

QComboBox* alignmentBox(QWidget* parent, bool justify)
{
    auto* box = new QComboBox(parent);
    box->addItems({QStringLiteral("Left"), QStringLiteral("Centre"), QStringLiteral("Right")});
    // Justify comes last so that indexes 0 to 2 mean the same with and without it.
    if (justify)
        box->addItem(QStringLiteral("Justify"));
    return box;
}

// An invalid colour stands for "no colour" and gives the text "None" with a transparent swatch.
void showColour(QPushButton* button, const QColor& colour)
{
    button->setText(colour.isValid() ? colour.name() : QStringLiteral("None"));
    QPixmap swatch(16, 16);
    // A new QPixmap has undefined contents, so it is filled even when there is no colour to show.
    swatch.fill(colour.isValid() ? colour : QColor(Qt::transparent));
    button->setIcon(QIcon(swatch));
}

// A run of consecutive code points shown as one subset; both first and last belong to it.
struct SymbolRange
{
    const char* name;
    char32_t first;
    char32_t last;
};

// The position in this table is also the index in the subset box, which is filled from it in the
// same order. The ranges don't overlap, so a character belongs to at most one of them.
const SymbolRange kSymbolRanges[] = {
    {"Basic Latin", 0x21, 0x7E},
    {"Latin-1 Supplement", 0xA1, 0xFF},
    {"Greek", 0x391, 0x3C9},
    {"General Punctuation", 0x2010, 0x205E},
    {"Letterlike Symbols", 0x2100, 0x214F},
    {"Arrows", 0x2190, 0x21FF},
    {"Mathematical Operators", 0x2200, 0x22FF},
    {"Geometric Shapes", 0x25A0, 0x25FF},
};
constexpr int kSymbolColumns = 16;

} // namespace

// ---------------------------------------------------------------------------------------------

ParagraphDialog::ParagraphDialog(const QTextBlockFormat& format, QWidget* parent)
    : QDialog(parent), m_original(format)
{
    setWindowTitle(QStringLiteral("Paragraph"));
    alignment = alignmentBox(this, true);
    alignment->setCurrentIndex(alignmentIndex(format.alignment()));
    leftIndent = pointBox(this, format.leftMargin());
    rightIndent = pointBox(this, format.rightMargin());
    // Unlike the other lengths this one may be negative, which gives a hanging indent.
    firstLineIndent = pointBox(this, format.textIndent(), -1000.0);
    spaceBefore = pointBox(this, format.topMargin());
    spaceAfter = pointBox(this, format.bottomMargin());
    lineSpacing = new QSpinBox(this);
    lineSpacing->setRange(50, 500);
    lineSpacing->setSuffix(QStringLiteral(" %"));
    // Only a proportional height is a percentage; other line height types are shown as 100. That
    // display value does not reach the format unless the user changes it, so a fixed height
    // survives an untouched dialog. Fractions are cut off: 115.5 shows as 115.
    lineSpacing->setValue(format.lineHeightType() == QTextBlockFormat::ProportionalHeight
                              ? static_cast<int>(format.lineHeight())
                              : 100);
    // The starting values are taken here, after every box is filled, so clamping and rounding done
    // by the boxes never looks like an edit.
    remember(alignment);
    for (QDoubleSpinBox* box : {leftIndent, rightIndent, firstLineIndent, spaceBefore, spaceAfter})
        remember(box);
    remember(lineSpacing);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Alignment:"), alignment);
    form->addRow(QStringLiteral("&Left indent:"), leftIndent);
    form->addRow(QStringLiteral("&Right indent:"), rightIndent);
    form->addRow(QStringLiteral("&First line:"), firstLineIndent);
    form->addRow(QStringLiteral("Space &before:"), spaceBefore);
    form->addRow(QStringLiteral("Space &after:"), spaceAfter);
    form->addRow(QStringLiteral("Line &spacing:"), lineSpacing);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

QTextBlockFormat ParagraphDialog::format() const
{
    // Starting from the original keeps the properties this dialog has no field for, as well as the
    // exact pixel values of fields that were not touched.
    QTextBlockFormat result = m_original;
    if (changed(alignment))
        result.setAlignment(kAlignments[alignment->currentIndex()]);
    if (changed(leftIndent))
        result.setLeftMargin(toPixels(leftIndent->value()));
    if (changed(rightIndent))
        result.setRightMargin(toPixels(rightIndent->value()));
    if (changed(firstLineIndent))
        result.setTextIndent(toPixels(firstLineIndent->value()));
    if (changed(spaceBefore))
        result.setTopMargin(toPixels(spaceBefore->value()));
    if (changed(spaceAfter))
        result.setBottomMargin(toPixels(spaceAfter->value()));
    if (changed(lineSpacing)) {
        // 100 % is stored as single height, for which the number is not used, rather than as a
        // proportional height of 100.
        if (lineSpacing->value() == 100)
            result.setLineHeight(0, QTextBlockFormat::SingleHeight);
        else
            result.setLineHeight(lineSpacing->value(), QTextBlockFormat::ProportionalHeight);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------

TablePropertiesDialog::TablePropertiesDialog(const QTextTableFormat& format, QWidget* parent)
    : QDialog(parent), m_original(format),
      m_background(format.background().style() == Qt::NoBrush ? QColor() : format.background().color())
{
    setWindowTitle(QStringLiteral("Table Properties"));
    width = new QSpinBox(this);
    width->setRange(0, 100);
    width->setSuffix(QStringLiteral(" %"));
    // The special text replaces the number at the minimum of the range, so 0 reads as "Automatic".
    width->setSpecialValueText(QStringLiteral("Automatic"));
    const QTextLength length = format.width();
    // A width that is not a percentage, such as a fixed one, also shows as automatic. It is kept
    // as it was unless this box is changed.
    width->setValue(length.type() == QTextLength::PercentageLength ? static_cast<int>(length.rawValue()) : 0);
    alignment = alignmentBox(this, false);
    alignment->setCurrentIndex(alignmentIndex(format.alignment()));
    border = pointBox(this, format.border());
    cellSpacing = pointBox(this, format.cellSpacing());
    cellPadding = pointBox(this, format.cellPadding());
    background = new QPushButton(this);
    // The member is an invalid colour when the table has no background brush. The brush style has
    // to be tested for this, because an empty brush still reports a colour, black.
    showColour(background, m_background);
    connect(background, &QPushButton::clicked, this, [this] {
        const QColor colour = QColorDialog::getColor(
            m_background.isValid() ? m_background : QColor(Qt::white), this, QStringLiteral("Table Colour"));
        // Cancelling the colour dialog returns an invalid colour, and the earlier choice then
        // stays.
        if (colour.isValid()) {
            m_background = colour;
            showColour(background, m_background);
        }
    });
    // The colour button is not stamped like the boxes; format() compares m_background with the
    // original brush instead.
    remember(width);
    remember(alignment);
    for (QDoubleSpinBox* box : {border, cellSpacing, cellPadding})
        remember(box);

    // Wide enough for the title bar to show the whole title beside its buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 200);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Width:"), width);
    form->addRow(QStringLiteral("&Alignment:"), alignment);
    form->addRow(QStringLiteral("&Border width:"), border);
    form->addRow(QStringLiteral("Cell &spacing:"), cellSpacing);
    form->addRow(QStringLiteral("Cell &padding:"), cellPadding);
    form->addRow(QStringLiteral("&Colour:"), background);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

void TablePropertiesDialog::setCellPadding(double pixels)
{
    cellPadding->setValue(toPoints(pixels));
    // Kept exactly: the shown value is rounded to a tenth of a point.
    cellPadding->setProperty("pixels", pixels);
}

QTextTableFormat TablePropertiesDialog::format() const
{
    QTextTableFormat result = m_original;
    // A default QTextLength has variable length, so choosing 0 removes the width constraint.
    if (changed(width))
        result.setWidth(width->value() == 0 ? QTextLength()
                                            : QTextLength(QTextLength::PercentageLength, width->value()));
    if (changed(alignment))
        result.setAlignment(kAlignments[alignment->currentIndex()]);
    if (changed(border))
        result.setBorder(toPixels(border->value()));
    if (changed(cellSpacing))
        result.setCellSpacing(toPixels(cellSpacing->value()));
    // The property exists only after setCellPadding() was called. Otherwise the variant is invalid
    // and the padding follows the same rule as the other fields.
    const QVariant exact = cellPadding->property("pixels");
    if (exact.isValid() && cellPadding->value() == toPoints(exact.toDouble()))
        result.setCellPadding(exact.toDouble());
    else if (changed(cellPadding))
        result.setCellPadding(toPixels(cellPadding->value()));
    // This has to map a missing brush to an invalid colour just as the constructor does; otherwise
    // an untouched dialog would seem to have a new background.
    const QColor was =
        m_original.background().style() == Qt::NoBrush ? QColor() : m_original.background().color();
    if (m_background != was)
        result.setBackground(m_background);
    return result;
}

// ---------------------------------------------------------------------------------------------

InsertTableDialog::InsertTableDialog(QWidget* parent) : QDialog(parent)
{
    // The caller reads the size from the two public boxes; their ranges guarantee at least one row
    // and one column.
    setWindowTitle(QStringLiteral("Insert Table"));
    rows = new QSpinBox(this);
    rows->setRange(1, 500);
    rows->setValue(2);
    columns = new QSpinBox(this);
    columns->setRange(1, 63);
    columns->setValue(2);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Number of &columns:"), columns);
    form->addRow(QStringLiteral("Number of &rows:"), rows);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

// ---------------------------------------------------------------------------------------------

ItemPropertiesDialog::ItemPropertiesDialog(const QSize& size, const QSize& natural, QWidget* parent)
    : QDialog(parent), m_natural(natural.isEmpty() ? size : natural)
{
    setWindowTitle(QStringLiteral("Item Properties"));
    width = new QSpinBox(this);
    height = new QSpinBox(this);
    for (QSpinBox* box : {width, height}) {
        box->setRange(1, 10000);
        box->setSuffix(QStringLiteral(" px"));
    }
    // Both values are set before the signals are connected, so filling the dialog does not run
    // follow() and a picture that is already out of proportion opens with its real size.
    width->setValue(size.width());
    height->setValue(size.height());
    keepProportions = new QCheckBox(QStringLiteral("&Keep proportions"), this);
    keepProportions->setChecked(true);
    originalSize = new QPushButton(QStringLiteral("&Original Size"), this);
    // Push buttons in a dialog are auto-default. Turning that off keeps Enter for OK instead of
    // resetting the size.
    originalSize->setAutoDefault(false);
    connect(width, &QSpinBox::valueChanged, this, [this] { follow(true); });
    connect(height, &QSpinBox::valueChanged, this, [this] { follow(false); });
    connect(originalSize, &QPushButton::clicked, this, [this] {
        // Raising the flag makes follow() return at once, so each box takes its natural value
        // directly and is not recomputed from the other one.
        m_following = true;
        width->setValue(m_natural.width());
        height->setValue(m_natural.height());
        m_following = false;
    });
    // Wide enough for the title bar to show the whole title beside its buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 200);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Width:"), width);
    form->addRow(QStringLiteral("&Height:"), height);
    form->addRow(QString(), keepProportions);
    form->addRow(QString(), originalSize);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

// Recomputes the box the user did not edit. The ratio comes from m_natural, not from the size the
// dialog opened with, so a distorted picture returns to its natural proportions on the first edit
// while the check box is on.
void ItemPropertiesDialog::follow(bool fromWidth)
{
    // An empty natural size would lead to a division by zero. It can occur although the
    // constructor falls back to the current size, since that may be empty too.
    if (m_following || !keepProportions->isChecked() || m_natural.isEmpty())
        return;
    // setValue() emits valueChanged immediately and would call back into this method. With a
    // natural size of 300 x 200, typing width 100 gives height 67; without the flag, 67 would turn
    // the width into 101 (100.5 rounded) while the user is still typing.
    m_following = true;
    // The lower bound of 1 matters for very flat or narrow pictures: at 1000 x 2, a width of 100
    // works out as 0.2 and rounds to 0.
    if (fromWidth)
        height->setValue(
            std::max(1, qRound(width->value() * double(m_natural.height()) / m_natural.width())));
    else
        width->setValue(
            std::max(1, qRound(height->value() * double(m_natural.width()) / m_natural.height())));
    m_following = false;
}

// An invalid current colour means the window's own colour. The custom colour then starts as white,
// so the chooser has a valid colour to open with.
BackgroundDialog::BackgroundDialog(const QColor& current, const QString& path, QWidget* parent)
    : QDialog(parent), m_custom(current.isValid() ? current : QColor(Qt::white))
{
    setWindowTitle(QStringLiteral("Background"));
    colour = new QComboBox(this);
    colour->addItems({QStringLiteral("Window colour"), QStringLiteral("White"), QStringLiteral("Custom")});
    // The test for validity comes first; any valid colour other than white is treated as custom.
    colour->setCurrentIndex(!current.isValid() ? 0 : current == QColor(Qt::white) ? 1 : 2);
    chooseColour = new QPushButton(QStringLiteral("&Colour..."), this);
    chooseColour->setAutoDefault(false);
    // Set by hand once, because the index was chosen before the signal below is connected.
    chooseColour->setEnabled(colour->currentIndex() == 2);
    connect(colour, &QComboBox::currentIndexChanged, this,
            [this](int index) { chooseColour->setEnabled(index == 2); });
    // The callback is looked up at each click, so it can be assigned after the dialog has been
    // constructed. Without one, the standard colour dialog opens. An invalid answer leaves the
    // custom colour alone.
    connect(chooseColour, &QPushButton::clicked, this, [this] {
        const QColor chosen = pickColour
                                  ? pickColour(m_custom)
                                  : QColorDialog::getColor(m_custom, this, QStringLiteral("Background"));
        if (chosen.isValid())
            m_custom = chosen;
    });
    picture = new QLineEdit(path, this);
    browse = new QPushButton(QStringLiteral("&Browse..."), this);
    browse->setAutoDefault(false);
    // There is no built-in file chooser behind this button: it has an effect only when pickPicture
    // is set, and an empty answer keeps the current path.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = pickPicture ? pickPicture() : QString();
        if (!chosen.isEmpty())
            picture->setText(chosen);
    });
    noPicture = new QPushButton(QStringLiteral("&No Picture"), this);
    noPicture->setAutoDefault(false);
    connect(noPicture, &QPushButton::clicked, picture, &QLineEdit::clear);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(colour, 1);
    colourRow->addWidget(chooseColour);
    auto* pictureRow = new QHBoxLayout;
    pictureRow->addWidget(picture, 1);
    pictureRow->addWidget(browse);
    pictureRow->addWidget(noPicture);
    auto* form = new QFormLayout;
    // A row of several controls gets a label of its own, whose mnemonic goes to the first control.
    auto* colourLabel = new QLabel(QStringLiteral("Co&lour:"), this);
    colourLabel->setBuddy(colour);
    auto* pictureLabel = new QLabel(QStringLiteral("&Picture (tiled):"), this);
    pictureLabel->setBuddy(picture);
    form->addRow(colourLabel, colourRow);
    form->addRow(pictureLabel, pictureRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

// Reads the list, not just the stored colour: a custom colour picked earlier is ignored once
// another entry is selected. The default branch covers the window colour and returns an invalid
// QColor.
QColor BackgroundDialog::chosenColour() const
{
    switch (colour->currentIndex()) {
    case 1:
        return QColor(Qt::white);
    case 2:
        return m_custom;
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------

HyperlinkDialog::HyperlinkDialog(const QString& shown, const QString& address, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Hyperlink"));
    text = new QLineEdit(shown, this);
    target = new QLineEdit(address, this);
    // A placeholder is only a hint and is not part of text(), so a field left blank still yields
    // an empty string.
    target->setPlaceholderText(QStringLiteral("http://"));
    target->setMinimumWidth(300);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Text:"), text);
    form->addRow(QStringLiteral("&Address:"), target);
    // Removing the link is up to the caller; the dialog merely hands over the empty address.
    auto* note = new QLabel(QStringLiteral("An empty address removes the link."), this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(okCancel(this));
}

// ---------------------------------------------------------------------------------------------

SymbolDialog::SymbolDialog(const QFont& font, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Symbol"));
    family = new QFontComboBox(this);
    family->setCurrentFont(font);
    range = new QComboBox(this);
    for (const SymbolRange& r : kSymbolRanges)
        range->addItem(QString::fromLatin1(r.name));
    grid = new QTableWidget(this);
    grid->setColumnCount(kSymbolColumns);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setDefaultSectionSize(26);
    grid->verticalHeader()->setDefaultSectionSize(26);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setMinimumSize(26 * kSymbolColumns + 24, 26 * 8 + 4);
    // These connections come after the font and the subsets are set, since those steps emit the
    // same signals and fillGrid() needs the grid to exist. The first fill is therefore called
    // explicitly below.
    connect(family, &QFontComboBox::currentFontChanged, this, [this] { fillGrid(); });
    connect(range, &QComboBox::currentIndexChanged, this, [this] { fillGrid(); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] {
        // A double click inserts at once, except on the blank cells after the last character of a
        // subset, where symbol() is 0.
        if (symbol() != 0)
            accept();
    });
    fillGrid();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("&Font:"), this));
    top->addWidget(family, 1);
    top->addWidget(new QLabel(QStringLiteral("&Subset:"), this));
    top->addWidget(range, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid, 1);
    auto* buttons = okCancel(this);
    // Only the caption changes; the button keeps its accept role, so the connection made in
    // okCancel() still applies.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Insert"));
    layout->addWidget(buttons);
}

// Rebuilds the whole grid for the current font and subset. Clearing also drops the selection, so
// symbol() returns 0 until the user picks again.
void SymbolDialog::fillGrid()
{
    // An empty selection in the box is index -1, which is treated as the first subset.
    const SymbolRange& r = kSymbolRanges[std::max(0, range->currentIndex())];
    // Both ends count, hence the + 1: Basic Latin has 0x7E - 0x21 + 1 = 94 characters. Rounding up
    // gives (94 + 15) / 16 = 6 rows, the last one with 14 items and two cells that have none.
    const int count = static_cast<int>(r.last - r.first + 1);
    grid->clear();
    grid->setRowCount((count + kSymbolColumns - 1) / kSymbolColumns);
    QFont font = family->currentFont();
    font.setPointSize(12);
    for (int i = 0; i < count; ++i) {
        const char32_t code = r.first + static_cast<char32_t>(i);
        auto* item = new QTableWidgetItem(QString::fromUcs4(&code, 1));
        item->setFont(font);
        item->setTextAlignment(Qt::AlignCenter);
        // The code point travels with the item, so symbol() does not have to decode the displayed
        // text.
        item->setData(Qt::UserRole, static_cast<uint>(code));
        // Padded to four hexadecimal digits, which arg() writes in lower case: 0x3A9 becomes
        // "U+03a9" and then "U+03A9".
        item->setToolTip(
            QStringLiteral("U+%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0')).toUpper());
        // The table takes ownership of the item and deletes it on the next clear().
        grid->setItem(i / kSymbolColumns, i % kSymbolColumns, item);
    }
}

char32_t SymbolDialog::symbol() const
{
    // This is null for a cell without an item. Being current is not enough either, since a cell
    // can be current without being selected.
    const QTableWidgetItem* item = grid->currentItem();
    return item != nullptr && item->isSelected() ? static_cast<char32_t>(item->data(Qt::UserRole).toUInt())
                                                 : 0;
}

// Finds the subset holding the code and selects its cell; a code outside all subsets leaves the
// dialog as it was.
void SymbolDialog::selectSymbol(char32_t code)
{
    for (int i = 0; i < static_cast<int>(std::size(kSymbolRanges)); ++i)
        if (code >= kSymbolRanges[i].first && code <= kSymbolRanges[i].last) {
            // This must come before the cell is chosen: a changed index refills the grid at once
            // through fillGrid(), which would wipe the selection.
            range->setCurrentIndex(i);
            const int index = static_cast<int>(code - kSymbolRanges[i].first);
            // For 0x3A9 in Greek, which starts at 0x391, the index is 24, so row 1 and column 8,
            // counted from 0.
            grid->setCurrentCell(index / kSymbolColumns, index % kSymbolColumns);
            return;
        }
}

// ---------------------------------------------------------------------------------------------

BulletsDialog::BulletsDialog(QTextListFormat::Style current, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bullets and Numbering"));
    style = new QComboBox(this);
    // The style is stored as item data and read back by chosenStyle(), so entries can be reordered
    // freely. The first entry is the one shown when the current style matches none of them.
    const std::pair<const char*, QTextListFormat::Style> styles[] = {
        {"None", QTextListFormat::ListStyleUndefined},    {"\u2022 Bullet", QTextListFormat::ListDisc},
        {"\u25E6 Circle", QTextListFormat::ListCircle},   {"\u25AA Square", QTextListFormat::ListSquare},
        {"1. 2. 3.", QTextListFormat::ListDecimal},       {"a. b. c.", QTextListFormat::ListLowerAlpha},
        {"A. B. C.", QTextListFormat::ListUpperAlpha},    {"i. ii. iii.", QTextListFormat::ListLowerRoman},
        {"I. II. III.", QTextListFormat::ListUpperRoman},
    };
    for (const auto& [name, value] : styles) {
        style->addItem(QString::fromUtf8(name), static_cast<int>(value));
        if (value == current)
            style->setCurrentIndex(style->count() - 1);
    }
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&List style:"), style);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
}

QTextListFormat::Style BulletsDialog::chosenStyle() const
{
    return static_cast<QTextListFormat::Style>(style->currentData().toInt());
}

// ---------------------------------------------------------------------------------------------

FindReplaceDialog::FindReplaceDialog(bool withReplace, const QString& text, QWidget* parent) : QDialog(parent)
{
    // Only Close is connected here. The owner connects the other buttons and reads the search
    // options from the public fields.
    setWindowTitle(withReplace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    findText = new QLineEdit(text, this);
    findText->setMinimumWidth(240);
    replaceText = new QLineEdit(this);
    matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    wholeWords = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    backwards = new QCheckBox(QStringLiteral("Search &up"), this);
    findNext = new QPushButton(QStringLiteral("&Find Next"), this);
    // Enter in the text fields therefore starts a search.
    findNext->setDefault(true);
    replace = new QPushButton(QStringLiteral("&Replace"), this);
    replaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Fi&nd what:"), findText);
    auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
    replaceLabel->setBuddy(replaceText);
    form->addRow(replaceLabel, replaceText);
    form->addRow(matchCase);
    form->addRow(wholeWords);
    form->addRow(backwards);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {findNext, replace, replaceAll, close})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    // The replace controls are hidden in find mode rather than left out, so the public pointers
    // are valid in both modes. The casts give the list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(replaceLabel), static_cast<QWidget*>(replaceText),
                       static_cast<QWidget*>(replace), static_cast<QWidget*>(replaceAll)})
        w->setVisible(withReplace);
}

// ---------------------------------------------------------------------------------------------

namespace {
// Painting, hit testing, cellCentre() and sizeHint() all derive their geometry from these values,
// in pixels for the last three, so a change here keeps them in step.
constexpr int kPickerRows = 8;
constexpr int kPickerColumns = 10;
constexpr int kPickerCell = 18;
constexpr int kPickerMargin = 4;
constexpr int kPickerLabel = 22;
} // namespace

TableSizePicker::TableSizePicker(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held and hovering would not
    // highlight anything.
    setMouseTracking(true);
    setToolTip(QString());
}

QSize TableSizePicker::sizeHint() const
{
    // 10 * 18 + 2 * 4 = 188 wide, and 8 * 18 + 2 * 4 + 22 = 174 high including the text line.
    return {kPickerColumns * kPickerCell + 2 * kPickerMargin,
            kPickerRows * kPickerCell + 2 * kPickerMargin + kPickerLabel};
}

// The inverse of choose(): row 2, column 3 gives the point (49, 31), which choose() maps back to
// the same cell.
QPoint TableSizePicker::cellCentre(int row, int column) const
{
    return {kPickerMargin + (column - 1) * kPickerCell + kPickerCell / 2,
            kPickerMargin + (row - 1) * kPickerCell + kPickerCell / 2};
}

// Turns a point into a size counted from 1. Points outside the grid, including the text line below
// it, set both numbers to 0, so they are either both positive or both zero.
void TableSizePicker::choose(const QPoint& point)
{
    const int column = (point.x() - kPickerMargin) / kPickerCell + 1;
    const int row = (point.y() - kPickerMargin) / kPickerCell + 1;
    // The margin needs its own test because integer division truncates towards zero: x = 0 gives
    // -4 / 18 + 1 = 1 and would pass for the first column. On the lower side, y = 148 gives row 9
    // and is rejected.
    const bool inside = point.x() >= kPickerMargin && point.y() >= kPickerMargin &&
                        column <= kPickerColumns && row <= kPickerRows;
    m_rows = inside ? row : 0;
    m_columns = inside ? column : 0;
    update();
}

void TableSizePicker::mouseMoveEvent(QMouseEvent* event)
{
    choose(event->position().toPoint());
}

void TableSizePicker::mouseReleaseEvent(QMouseEvent* event)
{
    // The position is evaluated again, so the result depends on where the button is released and
    // not on the last move. Releasing outside the cells emits nothing.
    choose(event->position().toPoint());
    if (m_rows > 0 && m_columns > 0)
        emit picked(m_rows, m_columns);
}

// Drops the highlight, after which rows() and columns() return 0; the chosen size is carried by
// the arguments of picked.
void TableSizePicker::leaveEvent(QEvent*)
{
    m_rows = m_columns = 0;
    update();
}

void TableSizePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    for (int r = 1; r <= kPickerRows; ++r)
        for (int c = 1; c <= kPickerColumns; ++c) {
            // Each box is inset by one pixel on every side, 16 of the 18 pixels, which leaves a
            // two-pixel gap between neighbours.
            const QRect cell(kPickerMargin + (c - 1) * kPickerCell + 1,
                             kPickerMargin + (r - 1) * kPickerCell + 1, kPickerCell - 2, kPickerCell - 2);
            // Highlights the full block from the top left corner to the cell under the mouse, in
            // the shape of the table to be inserted.
            const bool chosen = r <= m_rows && c <= m_columns;
            painter.fillRect(cell, chosen ? palette().highlight() : palette().window());
            painter.setPen(palette().color(QPalette::Mid));
            // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and
            // height, so it is shrunk to keep the border on the filled area.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    painter.setPen(palette().color(QPalette::Text));
    const QRect label(0, kPickerMargin + kPickerRows * kPickerCell, width(), kPickerLabel);
    // Testing the rows alone is enough, since both numbers are zero together.
    painter.drawText(label, Qt::AlignCenter,
                     m_rows > 0 ? QStringLiteral("%1 x %2 Table").arg(m_rows).arg(m_columns)
                                : QStringLiteral("Cancel"));
}
