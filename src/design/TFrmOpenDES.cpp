#include "design/TFrmOpenDES.h"

#include "common/DataFolders.h"
#include "design/DesignPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFrmOpenDES::TFrmOpenDES(const QString& machineName, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Open Design... Please Wait...");
    auto* layout = new QVBoxLayout(this);
    auto* machineRow = new QHBoxLayout;
    machineRow->addWidget(new QLabel("Machine:", this));
    Panel3 = new QLabel(machineName, this);
    Panel3->setFrameShape(QFrame::Panel);
    Panel3->setFrameShadow(QFrame::Sunken);
    machineRow->addWidget(Panel3, 1);
    layout->addLayout(machineRow);
    ListBox1 = new QListWidget(this);
    layout->addWidget(ListBox1, 1);
    JvEdit1 = new QLineEdit(this);
    JvEdit1->setReadOnly(true);
    layout->addWidget(JvEdit1);
    auto* buttons = new QHBoxLayout;
    JvXPB1 = new QPushButton("Open", this);
    JvXPB3 = new QPushButton("Close", this);
    buttons->addStretch();
    buttons->addWidget(JvXPB1);
    buttons->addWidget(JvXPB3);
    layout->addLayout(buttons);
    resize(360, 420);

    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListClick(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] {
        ListClick();
        JvXPB1Click();
    });
    connect(JvXPB1, &QPushButton::clicked, this, [this] { JvXPB1Click(); });
    connect(JvXPB3, &QPushButton::clicked, this, [this] { JvXPB3Click(); });
}

void TFrmOpenDES::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TFrmOpenDES::FormActivate()
{
    DesignPickerAccepted = false;
    JvEdit1->clear();
    ListBox1->clear();
    for (const std::string& name : designsForMachine(dataFolders(), Panel3->text().toStdString()))
        ListBox1->addItem(QString::fromStdString(name));
    setWindowTitle("Open Design");
}

void TFrmOpenDES::ListClick()
{
    if (QListWidgetItem* item = ListBox1->currentItem())
        JvEdit1->setText(item->text());
}

void TFrmOpenDES::JvXPB1Click()
{
    DesignPickerAccepted = true;
    accept();
}

void TFrmOpenDES::JvXPB3Click()
{
    DesignPickerAccepted = false;
    reject();
}
