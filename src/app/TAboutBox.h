#pragma once

#include <QDialog>

class QLabel;

// The about box: product name, version, maker and a link to the maker's web page.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // Opens the maker's web page in the desktop's browser.
    void JvgLabel4Click();

    static constexpr const char* MakerWebAddress = "https://www.ulmarvurazo.example/";

    QLabel* Label2; // version
    QLabel* JvgLabel4;

private:
    void FormCreate();
};
