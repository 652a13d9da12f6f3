/*
 * Builds the fixed-size about dialog in code and opens the maker's web page when its link label is
 * clicked. The constructor lays out the panel, labels and OK button, then fills in the version
 * text. The link is a small QLabel subclass that passes clicks to a callback, which leads back to
 * the dialog's own handler.
 */
#include "app/TAboutBox.h"

#include "app/ProgramArt.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

// The link label turns red while the mouse is over it and opens the page on a click.
class LinkLabel : public QLabel
{
public:
    // The callback is invoked without a check, so it must not be empty.
    LinkLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setColor(QColor(0, 0, 128));
    }

protected:
    void enterEvent(QEnterEvent*) override { setColor(Qt::red); }
    void leaveEvent(QEvent*) override { setColor(QColor(0, 0, 128)); }
    // The page opens when the button is released, not when it is pressed.
    void mouseReleaseEvent(QMouseEvent*) override { m_onClick(); }

private:
    // The palette is copied, changed and set again, because palette() gives only read access.
    void setColor(const QColor& color)
    {
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, color);
        setPalette(pal);
    }
    std::function<void()> m_onClick;
};

QFont arialBold(int pixelSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // A size in pixels keeps the text in step with the fixed pixel geometry of the labels.
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Stratavue"));
    setFixedSize(322, 280);
    setModal(true);

    // The labels are children of this panel, so their coordinates count from its corner and not
    // from the dialog's.
    auto* panel = new QFrame(this);
    panel->setGeometry(8, 8, 306, 222);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* icon = new QLabel(panel);
    icon->setGeometry(10, 10, 129, 129);
    icon->setPixmap(programIconPixmap(129));

    auto* product = new QLabel(QStringLiteral("Stratavue"), panel);
    product->setGeometry(150, 30, 150, 28);
    product->setFont(arialBold(19));

    Label2 = new QLabel(panel);
    Label2->setGeometry(150, 70, 150, 20);

    auto* maker = new QLabel(QStringLiteral("Ulmar Vurazo"), panel);
    maker->setGeometry(10, 160, 286, 20);

    // The callback captures the dialog. The label belongs to the panel and so to the dialog, and
    // is destroyed with it.
    JvgLabel4 =
        new LinkLabel(QStringLiteral("Visit Ulmar Vurazo on the web"), panel, [this] { JvgLabel4Click(); });
    JvgLabel4->setGeometry(10, 188, 286, 20);
    JvgLabel4->setFont(arialBold(12));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(123, 242, 75, 27);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Must come after Label2 has been created, since it writes the text into it.
    FormCreate();
}

void TAboutBox::FormCreate()
{
    Label2->setText(QStringLiteral("Version 2.5.2.275"));
}

void TAboutBox::JvgLabel4Click()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(MakerWebAddress)));
}
