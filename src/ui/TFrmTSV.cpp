/*
 * Shows a small fixed-size dialog with two side-by-side grids of sixteen labels, the smallest
 * values on the left and the largest on the right. The constructor lays the labels out and writes
 * default headers; ShowSignalVariationExtremes then overwrites the title, the value headers and
 * the twelve data cells. Callers reach the shared dialog through instance() and show it
 * themselves, since filling it does not make it visible.
 */
#include "ui/TFrmTSV.h"

#include "ui/SignalVariationExtremes.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace {

// The dialog belongs to the window that was active when it was created and is deleted with it.
// QPointer then turns null by itself, so the next instance() call builds a new dialog instead of
// returning a dangling one.
QPointer<TFrmTSV> s_instance;

QLabel* cell(QWidget* parent, bool header)
{
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(26);
    label->setStyleSheet(
        header ? QStringLiteral("QLabel { background: #C0C0C0; color: black; font-weight: bold; "
                                "border: 1px solid gray; }")
               : QStringLiteral("QLabel { background: white; color: black; border: 1px solid "
                                "gray; }"));
    return label;
}

} // namespace

TFrmTSV::TFrmTSV(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmTSV"));
    setWindowTitle(QStringLiteral("Total Signal Variation (%)"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x00, 0x00, 0x80));
    setPalette(palette);

    auto* layout = new QHBoxLayout(this);
    for (int panel = 0; panel < 2; ++panel) {
        auto* frame = new QWidget(this);
        auto* grid = new QGridLayout(frame);
        grid->setSpacing(2);
        const int first = panel * 8;
        for (int i = 0; i < 8; ++i) {
            QLabel* label = cell(frame, i < 2);
            // Cells are numbered row by row within a panel, and the right panel starts at 8. For
            // panel 1 and i = 3 the index is 11, placed in grid row 1, column 1: the first largest
            // value.
            JvGHP[static_cast<std::size_t>(first + i)] = label;
            grid->addWidget(label, i / 2, i % 2);
        }
        layout->addWidget(frame);
    }
    JvGHP[0]->setText(QStringLiteral("Layer"));
    JvGHP[1]->setText(QStringLiteral("Min TSV"));
    JvGHP[8]->setText(QStringLiteral("Layer"));
    JvGHP[9]->setText(QStringLiteral("Max TSV"));
    setFixedSize(412, 190);
}

TFrmTSV& TFrmTSV::instance()
{
    if (s_instance == nullptr)
        s_instance = new TFrmTSV(QApplication::activeWindow());
    return *s_instance;
}

void TFrmTSV::ShowSignalVariationExtremes(const SignalVariationExtremes& extremes)
{
    setWindowTitle(QString::fromStdString(extremes.caption));
    JvGHP[1]->setText(QString::fromStdString(extremes.minHeader));
    JvGHP[9]->setText(QString::fromStdString(extremes.maxHeader));
    // Row i holds a layer in an even cell and its value in the odd cell after it. For i = 2 the
    // left panel fills 6 and 7 and the right one 14 and 15, the last of the array.
    for (std::size_t i = 0; i < 3; ++i) {
        JvGHP[2 + 2 * i]->setText(QString::fromStdString(extremes.minLayer[i]));
        JvGHP[3 + 2 * i]->setText(QString::fromStdString(extremes.minValue[i]));
        JvGHP[10 + 2 * i]->setText(QString::fromStdString(extremes.maxLayer[i]));
        JvGHP[11 + 2 * i]->setText(QString::fromStdString(extremes.maxValue[i]));
    }
}
