/*
 * Builds and fills a fixed-size warning window with two display-only lists and one Close button.
 * The constructor creates the widgets once; fill replaces their contents and can be called again
 * for another entry. Showing the window centres it on its screen and puts the focus on Close.
 */
#include "materials/TFrmDelMS.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmDelMS::TFrmDelMS(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Warning - Delete Material"));
    auto* layout = new QGridLayout(this);
    QFont bold = font();
    bold.setBold(true);
    const auto heading = [&](const QString& text) {
        auto* label = new QLabel(text, this);
        label->setFont(bold);
        return label;
    };
    ListBox1 = new QListWidget(this);
    ListBox2 = new QListWidget(this);
    for (QListWidget* list : {ListBox1, ListBox2}) {
        // The lists only display: nothing can be selected, and the focus stays off them.
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        list->setFixedSize(230, 220);
    }
    layout->addWidget(heading(QStringLiteral("Design files")), 0, 0);
    layout->addWidget(heading(QStringLiteral("Machine Configuration files")), 0, 1);
    layout->addWidget(ListBox1, 1, 0);
    layout->addWidget(ListBox2, 1, 1);

    auto* box = new QFrame(this);
    box->setFrameShape(QFrame::Panel);
    box->setFrameShadow(QFrame::Raised);
    auto* boxLayout = new QVBoxLayout(box);
    auto* nameRow = new QHBoxLayout;
    Panel4 = new QLabel(QStringLiteral("Material  "), box);
    Panel4->setFont(bold);
    Panel7 = new QLabel(box);
    Panel7->setFont(bold);
    // Without auto-fill the label would not paint the Window colour that the palette below gives
    // it.
    Panel7->setAutoFillBackground(true);
    Panel7->setAlignment(Qt::AlignCenter);
    Panel7->setFrameShape(QFrame::Panel);
    Panel7->setFrameShadow(QFrame::Sunken);
    Panel7->setMinimumWidth(120);
    QPalette lime = Panel7->palette();
    lime.setColor(QPalette::Window, QColor(0, 255, 0));
    Panel7->setPalette(lime);
    nameRow->addWidget(Panel4);
    nameRow->addWidget(Panel7);
    nameRow->addStretch(1);
    boxLayout->addLayout(nameRow);
    for (const char* line : {"can be deleted only if it is first     ", "removed from all Design and      ",
                             "Machine Configuration files.       "})
        boxLayout->addWidget(new QLabel(QString::fromLatin1(line), box));
    layout->addWidget(box, 2, 0, 1, 2);

    JvXPB1 = new QPushButton(QStringLiteral("Close"), this);
    layout->addWidget(JvXPB1, 3, 0, 1, 2, Qt::AlignCenter);
    connect(JvXPB1, &QPushButton::clicked, this, &QDialog::accept);
    // The layout dictates the window size, so the window follows the texts that fill changes and
    // the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFrmDelMS::fill(int library, const QString& name, const std::vector<std::string>& designs,
                     const std::vector<std::string>& machines)
{
    // Any library number other than 2 gets the material texts.
    const bool material = library != 2;
    setWindowTitle(material ? QStringLiteral("Warning - Delete Material")
                            : QStringLiteral("Warning - Delete Substrate"));
    Panel4->setText(material ? QStringLiteral("Material  ") : QStringLiteral("Substrate"));
    Panel7->setText(name);
    // Both lists are emptied first; otherwise a second call would add its names to those of the
    // previous entry.
    ListBox1->clear();
    ListBox2->clear();
    for (const std::string& d : designs)
        ListBox1->addItem(QString::fromStdString(d));
    for (const std::string& m : machines)
        ListBox2->addItem(QString::fromStdString(m));
}

void TFrmDelMS::showEvent(QShowEvent* event)
{
    // The base class goes first, and the position is worked out from the window's final size. On
    // an available area of 1920 by 1040 at the origin, QRect gives the centre (959, 519), so a
    // window of 500 by 400 goes to (709, 319).
    QDialog::showEvent(event);
    // Centred on the desktop, whatever window asked for it.
    if (QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // The lists refuse the focus, so the keyboard starts on Close.
    JvXPB1->setFocus();
}
