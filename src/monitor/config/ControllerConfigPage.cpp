/*
 * Shows the controller's I/O and source/sensor lists on two tabs, with controls to read them back
 * and to upload them. The constructor only builds the widgets; attach must follow to supply the
 * configuration and the transfer that the buttons act on. Cell texts flow from the configuration
 * through showRows, while the transfer calls back into showReadBackProgress as a read advances.
 */
#include "monitor/config/ControllerConfigPage.h"

#include "monitor/model/config/ControllerConfigTransfer.h"
#include "monitor/model/config/SourceSensorConfiguration.h"
#include "ui/LedIndicator.h"
#include "ui/TFrmDMpswd.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The row count is fixed here and every cell gets an item, because showRows writes through item(),
// which returns null for a cell that was never set.
QTableWidget* configList(QWidget* parent, const QString& name, int rows)
{
    auto* list = new QTableWidget(rows, 5, parent);
    list->setObjectName(name);
    list->setHorizontalHeaderLabels({QStringLiteral("  No."), QStringLiteral("Item"),
                                     QStringLiteral("Stratavue Value"), QStringLiteral("VCX-20 Value"),
                                     QStringLiteral("Timestamp")});
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(20);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int r = 0; r < rows; ++r) {
        // Column 0 holds the row's index, counted from 0, and is not written again by showRows.
        list->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
        for (int c = 1; c < 5; ++c)
            list->setItem(r, c, new QTableWidgetItem);
    }
    return list;
}

// A flat button styled as a heading: it takes clicks for HeaderClick but stays out of the keyboard
// focus order.
QPushButton* headerPanel(QWidget* parent, const QString& name, const QString& caption)
{
    auto* header = new QPushButton(caption, parent);
    header->setObjectName(name);
    header->setFocusPolicy(Qt::NoFocus);
    header->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: qlineargradient(x1:0, y1:0, "
                       "x2:1, y2:0, stop:0 #000080, stop:1 #4060c0); color: white; "
                       "font-weight: bold; text-align: left; padding: 4px; }"));
    return header;
}

void setWidths(QTableWidget* list, std::array<int, 5> widths)
{
    for (int c = 0; c < 5; ++c)
        list->setColumnWidth(c, widths[std::size_t(c)]);
}

} // namespace

ControllerConfigPage::ControllerConfigPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ControllerConfigPage"));
    auto* layout = new QHBoxLayout(this);

    PageControl8 = new QTabWidget(this);
    PageControl8->setObjectName(QStringLiteral("PageControl8"));
    // Builds one tab. The widget pointers are passed by reference so that the call fills the
    // page's own members, and the suffix keeps the object names of the two tabs apart.
    const auto page = [this](const QString& tab, QPushButton*& header, const QString& headerName,
                             const QString& caption, QTableWidget*& list, const QString& listName, int rows,
                             QPushButton*& read, const QString& suffix, QLabel*& progress, QPushButton*& cancel) {
        auto* sheet = new QWidget(PageControl8);
        auto* v = new QVBoxLayout(sheet);
        header = headerPanel(sheet, headerName, caption);
        v->addWidget(header);
        list = configList(sheet, listName, rows);
        v->addWidget(list, 1);
        auto* buttons = new QHBoxLayout;
        progress = new QLabel(sheet);
        progress->setObjectName(QStringLiteral("ReadProgress") + suffix);
        cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
        cancel->setObjectName(QStringLiteral("CancelRead") + suffix);
        cancel->hide();
        read = new QPushButton(QStringLiteral("Read"), sheet);
        read->setObjectName(QStringLiteral("Read") + suffix);
        // Stays hidden until a header click made with service access shows it.
        read->hide();
        buttons->addWidget(progress, 1);
        buttons->addWidget(cancel);
        buttons->addWidget(read);
        v->addLayout(buttons);
        PageControl8->addTab(sheet, tab);
        // Both headers share one slot, so a click on either affects the Read buttons of both tabs.
        connect(header, &QPushButton::clicked, this, &ControllerConfigPage::HeaderClick);
    };
    page(QStringLiteral("  I/O"), JvGradientHeaderPanel14, QStringLiteral("JvGradientHeaderPanel14"),
         QStringLiteral("VCX-20  I/O  Assignment"), ItemList1, QStringLiteral("ItemList1"),
         int(SourceSensorConfiguration::kIOItemCount), Read_IO, QStringLiteral("_IO"), ReadProgress_IO,
         CancelRead_IO);
    page(QStringLiteral("Sources/Sensors/OM"), JvGradientHeaderPanel15,
         QStringLiteral("JvGradientHeaderPanel15"), QStringLiteral("VCX-20  Source/Sensor/OM Configuration"),
         ItemList2, QStringLiteral("ItemList2"), int(SourceSensorConfiguration::kConfigItemCount), Read_SS,
         QStringLiteral("_SS"), ReadProgress_SS, CancelRead_SS);
    layout->addWidget(PageControl8, 1);
    // Connected after the tabs are added, so the change signal of the first tab is missed; the
    // direct call at the end of the constructor sets its column widths instead.
    connect(PageControl8, &QTabWidget::currentChanged, this, &ControllerConfigPage::PageControl8Change);

    auto* upload = new QGroupBox(QStringLiteral("Upload to VCX-20 Controller"), this);
    upload->setObjectName(QStringLiteral("UploadPanel"));
    auto* grid = new QGridLayout(upload);
    Write_IO = new QPushButton(QStringLiteral("Upload"), upload);
    Write_IO->setObjectName(QStringLiteral("Write_IO"));
    Write_SS = new QPushButton(QStringLiteral("Upload"), upload);
    Write_SS->setObjectName(QStringLiteral("Write_SS"));
    JvLED5 = new LedIndicator(upload);
    JvLED5->setObjectName(QStringLiteral("JvLED5"));
    JvLED6 = new LedIndicator(upload);
    JvLED6->setObjectName(QStringLiteral("JvLED6"));
    for (LedIndicator* led : {JvLED5, JvLED6})
        led->setFixedSize(18, 18);
    grid->addWidget(new QLabel(QStringLiteral("I/O Assignment"), upload), 0, 0, 1, 2);
    grid->addWidget(Write_IO, 1, 0);
    grid->addWidget(JvLED5, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Source/Sensor/OM Config"), upload), 2, 0, 1, 2);
    grid->addWidget(Write_SS, 3, 0);
    grid->addWidget(JvLED6, 3, 1);
    grid->setRowStretch(4, 1);
    // Uploading starts disabled, and nothing in this page's code enables these buttons.
    for (QPushButton* b : {Write_IO, Write_SS})
        b->setEnabled(false);
    layout->addWidget(upload);
    PageControl8Change();
}

// Keeps pointers to both objects, so they must outlive the page's use of them. Call it once: a
// second call would connect the buttons again and run each click twice.
void ControllerConfigPage::attach(SourceSensorConfiguration& configuration,
                                  ControllerConfigTransfer& transfer)
{
    m_config = &configuration;
    m_transfer = &transfer;
    connect(Write_IO, &QPushButton::clicked, this, [this] {
        // The check is asked at each click, not when attaching, so it may be set later; with no
        // check set, the upload goes ahead.
        if (!uploadAllowed || uploadAllowed())
            m_transfer->Write_IOClick();
    });
    connect(Write_SS, &QPushButton::clicked, this, [this] {
        if (!uploadAllowed || uploadAllowed())
            m_transfer->Write_SSClick();
    });
    connect(Read_IO, &QPushButton::clicked, this, [this] { m_transfer->Read_IOClick(); });
    connect(Read_SS, &QPushButton::clicked, this, [this] { m_transfer->Read_SSClick(); });
    for (QPushButton* cancel : {CancelRead_IO, CancelRead_SS})
        connect(cancel, &QPushButton::clicked, this, [this] { m_transfer->CancelReadBack(); });
    // The callback captures this page, so the transfer must not call it after the page is gone.
    m_transfer->onReadBackProgress = [this] { showReadBackProgress(); };
    // A negative row fills the whole list, so both tables show the current configuration at once.
    showRows(1, -1);
    showRows(2, -1);
}

// List 1 is the I/O list and any other number selects the configuration list. A row that is not
// negative must exist in the chosen list.
void ControllerConfigPage::showRows(int list, int row)
{
    if (m_config == nullptr)
        return;
    const std::vector<ConfigListRow>& rows = list == 1 ? m_config->ioList : m_config->configList;
    QTableWidget* view = list == 1 ? ItemList1 : ItemList2;
    const int first = row < 0 ? 0 : row;
    // An empty list gives last = -1, so the loop does not run and the cells keep their texts.
    const int last = row < 0 ? int(rows.size()) - 1 : row;
    for (int r = first; r <= last && r < view->rowCount(); ++r) {
        const ConfigListRow& source = rows[std::size_t(r)];
        const std::string* texts[] = {&source.item, &source.stratavueValue, &source.controllerValue,
                                      &source.timestamp};
        // The texts start at column 1, hence the shift by one: column 1 shows the item and column
        // 4 the timestamp.
        for (int c = 1; c < 5; ++c)
            view->item(r, c)->setText(QString::fromStdString(*texts[c - 1]));
    }
}

// Sets only the widths of the list now shown; the other list gets its widths when its tab is
// selected.
void ControllerConfigPage::PageControl8Change()
{
    if (PageControl8->currentIndex() == 0)
        setWidths(ItemList1, {40, 220, 180, 180, 120});
    else
        setWidths(ItemList2, {40, 280, 150, 150, 120});
}

void ControllerConfigPage::HeaderClick()
{
    HardwareAccess& access = hardwareAccess();
    // The access flag is used up by the click: it is read, then cleared. One click after access is
    // granted shows the Read buttons, and the next hides them unless access was granted again.
    const bool show = access.DMServiceAccess;
    access.DMServiceAccess = false;
    Read_IO->setVisible(show);
    Read_SS->setVisible(show);
}

// Rebuilds the status of both tabs from the transfer's progress, so it can be called at any stage
// of a read.
void ControllerConfigPage::showReadBackProgress()
{
    if (m_transfer == nullptr)
        return;
    using End = ControllerConfigTransfer::ReadBackEnd;
    const ControllerConfigTransfer::ReadBackProgress& p = m_transfer->readBackProgress();
    // While running, 12 answers out of 40 rows with 3 not asked give "Reading: 12 of 40 items read
    // (3 not asked: not connected)".
    const QString counts = QStringLiteral("%1 of %2 items read").arg(p.answered).arg(p.rows);
    QString text;
    switch (p.end) {
    case End::Running:
        text = QStringLiteral("Reading: ") + counts;
        break;
    case End::Complete:
        text = counts;
        break;
    case End::TimedOut:
        text = QStringLiteral("No answer in time: ") + counts;
        break;
    case End::Cancelled:
        text = QStringLiteral("Cancelled: ") + counts;
        break;
    }
    if (p.notAsked > 0)
        text += QStringLiteral(" (%1 not asked: not connected)").arg(p.notAsked);
    // One progress record serves both lists, so the tab that is not being read has its text
    // blanked.
    ReadProgress_IO->setText(p.list == 1 ? text : QString());
    ReadProgress_SS->setText(p.list == 2 ? text : QString());
    CancelRead_IO->setVisible(p.running() && p.list == 1);
    CancelRead_SS->setVisible(p.running() && p.list == 2);
    // Both buttons are locked during a read of either list, so a second read cannot be started
    // from this page until the first has ended.
    Read_IO->setEnabled(!p.running());
    Read_SS->setEnabled(!p.running());
}
