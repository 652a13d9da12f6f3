#pragma once

#include <QColor>
#include <QDialog>
#include <QTextFormat>
#include <QTextListFormat>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The small dialogs of the shared rich-text actions. Each one is filled from the format it edits and
// returns a format that differs from it only where the user changed a field, so applying an
// untouched dialog changes nothing. Lengths are shown in points (the document counts pixels of
// 1/96 inch).

class ParagraphDialog : public QDialog
{
    Q_OBJECT
public:
    ParagraphDialog(const QTextBlockFormat& format, QWidget* parent = nullptr);
    QTextBlockFormat format() const;

    QComboBox* alignment = nullptr;
    QDoubleSpinBox* leftIndent = nullptr;
    QDoubleSpinBox* rightIndent = nullptr;
    QDoubleSpinBox* firstLineIndent = nullptr;
    QDoubleSpinBox* spaceBefore = nullptr;
    QDoubleSpinBox* spaceAfter = nullptr;
    QSpinBox* lineSpacing = nullptr; // percent of single spacing

private:
    QTextBlockFormat m_original;
};

class TablePropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    TablePropertiesDialog(const QTextTableFormat& format, QWidget* parent = nullptr);
    QTextTableFormat format() const;

    QSpinBox* width = nullptr; // percent of the page, 0 automatic
    QComboBox* alignment = nullptr;
    QDoubleSpinBox* border = nullptr;
    QDoubleSpinBox* cellSpacing = nullptr;
    QDoubleSpinBox* cellPadding = nullptr;
    QPushButton* background = nullptr;

    // The cell padding in document pixels (the silent mode sets it without showing the dialog).
    void setCellPadding(double pixels);

private:
    QTextTableFormat m_original;
    QColor m_background;
};

// Size of the picture at the caret in document pixels; with "Keep proportions" a changed width or
// height changes the other one by the same ratio.
class ItemPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    ItemPropertiesDialog(const QSize& size, const QSize& natural, QWidget* parent = nullptr);
    QSpinBox* width = nullptr;
    QSpinBox* height = nullptr;
    QCheckBox* keepProportions = nullptr;
    QPushButton* originalSize = nullptr;

private:
    void follow(bool fromWidth);
    QSize m_natural;
    bool m_following = false;
};

// The document's background: a colour, and a picture tiled over it (none when the path is empty).
class BackgroundDialog : public QDialog
{
    Q_OBJECT
public:
    BackgroundDialog(const QColor& colour, const QString& picture, QWidget* parent = nullptr);
    QComboBox* colour = nullptr; // "Window colour", "White", "Custom"
    QPushButton* chooseColour = nullptr;
    QLineEdit* picture = nullptr;
    QPushButton* browse = nullptr;
    QPushButton* noPicture = nullptr;

    // Invalid for the window's own colour.
    QColor chosenColour() const;
    // Colour and picture choosers, replaceable so tests answer them.
    std::function<QColor(const QColor&)> pickColour;
    std::function<QString()> pickPicture;

private:
    QColor m_custom;
};

class InsertTableDialog : public QDialog
{
    Q_OBJECT
public:
    explicit InsertTableDialog(QWidget* parent = nullptr);
    QSpinBox* rows = nullptr;
    QSpinBox* columns = nullptr;
};

class HyperlinkDialog : public QDialog
{
    Q_OBJECT
public:
    HyperlinkDialog(const QString& text, const QString& target, QWidget* parent = nullptr);
    QLineEdit* text = nullptr;
    QLineEdit* target = nullptr;
};

class SymbolDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SymbolDialog(const QFont& font, QWidget* parent = nullptr);
    QFontComboBox* family = nullptr;
    QComboBox* range = nullptr;
    QTableWidget* grid = nullptr;

    // The chosen character, 0 when none is selected.
    char32_t symbol() const;
    void selectSymbol(char32_t code);

private:
    void fillGrid();
};

class BulletsDialog : public QDialog
{
    Q_OBJECT
public:
    BulletsDialog(QTextListFormat::Style style, QWidget* parent = nullptr);
    QComboBox* style = nullptr;
    // ListStyleUndefined for "None".
    QTextListFormat::Style chosenStyle() const;
};

// Find and replace: the buttons act at once through the callbacks; Close ends the dialog.
class FindReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    FindReplaceDialog(bool replace, const QString& text, QWidget* parent = nullptr);
    QLineEdit* findText = nullptr;
    QLineEdit* replaceText = nullptr;
    QCheckBox* matchCase = nullptr;
    QCheckBox* wholeWords = nullptr;
    QCheckBox* backwards = nullptr;
    QPushButton* findNext = nullptr;
    QPushButton* replace = nullptr;
    QPushButton* replaceAll = nullptr;
};

// The drop-down grid of the insert-table button: moving over it chooses a size, a click inserts.
class TableSizePicker : public QWidget
{
    Q_OBJECT
public:
    explicit TableSizePicker(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // The centre of cell (row, column), both counted from 1.
    QPoint cellCentre(int row, int column) const;

signals:
    void picked(int rows, int columns);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void choose(const QPoint& point);
    int m_rows = 0;
    int m_columns = 0;
};
