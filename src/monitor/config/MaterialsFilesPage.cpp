#include "monitor/config/MaterialsFilesPage.h"

#include "common/Errors.h"
#include "common/MachineConfigFile.h"
#include "common/TableDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

MaterialsFilesPage::MaterialsFilesPage(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QHBoxLayout(this);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QGridLayout(Panel2);

    auto* machines = new QGroupBox(QStringLiteral("Machine Configurations"), Panel2);
    auto* machinesLayout = new QVBoxLayout(machines);
    FileListBox1 = new QListWidget(machines);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    machinesLayout->addWidget(FileListBox1);
    layout->addWidget(machines, 0, 0);

    auto* materials = new QGroupBox(QStringLiteral("Materials"), Panel2);
    auto* materialsLayout = new QVBoxLayout(materials);
    JvCheckLB1 = new QListWidget(materials);
    JvCheckLB1->setObjectName(QStringLiteral("JvCheckLB1"));
    materialsLayout->addWidget(JvCheckLB1);
    JvEdit25 = new QLineEdit(materials);
    JvEdit25->setObjectName(QStringLiteral("JvEdit25"));
    JvEdit25->setReadOnly(true);
    // Material names: digits, letters and - _ @ # $ % & ( ) [ ] ?
    JvEdit25->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"([0-9A-Za-z\-_@#$%&()\[\]?]*)")), JvEdit25));
    materialsLayout->addWidget(JvEdit25);
    auto* buttons = new QHBoxLayout;
    JvXPB1 = new QPushButton(QStringLiteral("New"), materials);
    JvXPB2 = new QPushButton(QStringLiteral("Open"), materials);
    JvXPB3 = new QPushButton(QStringLiteral("Save"), materials);
    JvXPB4 = new QPushButton(QStringLiteral("Delete"), materials);
    for (QPushButton* b : {JvXPB1, JvXPB2, JvXPB3, JvXPB4}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    materialsLayout->addLayout(buttons);
    layout->addWidget(materials, 0, 1);

    auto* library = new QGroupBox(QStringLiteral("Library of Material Constants"), Panel2);
    auto* libraryLayout = new QVBoxLayout(library);
    DBGrid1 = new QTableWidget(0, 4, library);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Formula"), QStringLiteral("Name"),
                                        QStringLiteral("Density"), QStringLiteral("Z - Ratio")});
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    libraryLayout->addWidget(DBGrid1);
    layout->addWidget(library, 0, 2);
    layout->setColumnStretch(2, 2);
    outer->addWidget(Panel2);
}

void MaterialsFilesPage::listMachines(const QString& machineFolder)
{
    FileListBox1->clear();
    const QDir folder(machineFolder);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        if (!name.contains(QLatin1Char('.')))
            FileListBox1->addItem(name);
}

QStringList MaterialsFilesPage::machineNames() const
{
    QStringList names;
    for (int i = 0; i < FileListBox1->count(); ++i)
        names << FileListBox1->item(i)->text();
    return names;
}

QString MaterialsFilesPage::selectMachine(int index, const QString& machineFolder,
                                          const QString& materialFolder)
{
    if (index < 0 || index >= FileListBox1->count())
        return {};
    FileListBox1->setCurrentRow(index);
    FileListBox1->setEnabled(false);
    JvCheckLB1->clear();
    const QString name = FileListBox1->item(index)->text();
    try {
        const auto records =
            readCheckedMachineConfigRecords((QDir(machineFolder).filePath(name)).toStdString());
        for (const std::string& material : machineConfigSourceMaterials(records)) {
            auto* item = new QListWidgetItem(QString::fromStdString(material), JvCheckLB1);
            // The marks only show which monitor material files exist.
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            const bool exists = QFileInfo(QDir(materialFolder).filePath(item->text())).isFile();
            item->setCheckState(exists ? Qt::Checked : Qt::Unchecked);
        }
        return QString::fromStdString(machineConfigFromRecords(records).opticalMonitor);
    } catch (const StratavueError&) {
        return {};
    }
}

int MaterialsFilesPage::firstTickedMaterial() const
{
    for (int i = 0; i < JvCheckLB1->count(); ++i)
        if (JvCheckLB1->item(i)->checkState() == Qt::Checked)
            return i;
    return -1;
}

void MaterialsFilesPage::selectMaterial(int index)
{
    if (index < 0 || index >= JvCheckLB1->count())
        return;
    JvCheckLB1->setCurrentRow(index);
    JvEdit25->setText(JvCheckLB1->item(index)->text());
}

void MaterialsFilesPage::clearMachineSelection()
{
    FileListBox1->setCurrentRow(-1);
    FileListBox1->clearSelection();
    JvCheckLB1->clear();
    FileListBox1->setEnabled(true);
}

void MaterialsFilesPage::showMaterialConstants()
{
    DBGrid1->setRowCount(0);
    std::vector<TableRecord> records;
    try {
        records = readRecords(kMaterialTablesAlias, "DepMoCon");
    } catch (const StratavueError&) {
        return;
    }
    DBGrid1->setRowCount(int(records.size()));
    for (int row = 0; row < int(records.size()); ++row) {
        const TableRecord& record = records[std::size_t(row)];
        for (int column = 0; column < 4 && column < int(record.size()); ++column) {
            const TableValue& value = record[std::size_t(column)];
            QString text;
            if (const auto* s = std::get_if<std::string>(&value))
                text = QString::fromStdString(*s);
            else if (const auto* d = std::get_if<double>(&value))
                text = QString::number(*d, 'f', 3);
            else if (const auto* i = std::get_if<long long>(&value))
                text = QString::number(double(*i), 'f', 3);
            auto* item = new QTableWidgetItem(text);
            if (column != 1)
                item->setTextAlignment(Qt::AlignCenter);
            DBGrid1->setItem(row, column, item);
        }
    }
}
