#pragma once

#include <QDialog>

#include <array>

struct SignalVariationExtremes;
class QLabel;

// The three smallest and three largest values of one OM Signal Analysis result column (TSV or a
// TSC window) with their layers. Created on first use and kept.
class TFrmTSV : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmTSV(QWidget* parent = nullptr);

    static TFrmTSV& instance();

    // Caption, value headers and the twelve layer and value cells.
    void ShowSignalVariationExtremes(const SignalVariationExtremes& extremes);

    // JvGHP1 .. JvGHP16: left panel "Layer" / "Min ..." then three (layer, value) rows, right
    // panel the same for the largest values.
    std::array<QLabel*, 16> JvGHP{};
};
