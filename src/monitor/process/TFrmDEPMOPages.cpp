// The monitor's page control: the password gate on the plant-configuration pages and the rules
// every page change applies.
#include "monitor/process/TFrmDEPMO.h"

#include "monitor/config/IOAssignmentPage.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/model/config/MonitorLockTable.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

namespace {

// The positions of Lock All Sources and Lock All Sensors in the lock table.
constexpr int kLockAllSources = 15;
constexpr int kLockAllSensors = 16;

} // namespace

bool TFrmDEPMO::isProtectedPage(int index) const
{
    return index == ConnectionsPage || index == SourcesPage_ || index == SensorsTimersPage_;
}

bool TFrmDEPMO::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PageControl1->tabBar() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const int index = PageControl1->tabBar()->tabAt(press->position().toPoint());
        if (isProtectedPage(index)) {
            PageControl1MouseDown(index);
            return true;
        }
    }
    if (watched == Panel77 && event->type() == QEvent::MouseButtonPress) {
        Panel77Click();
        return true;
    }
    return MdiChild::eventFilter(watched, event);
}

bool TFrmDEPMO::PageControl1MouseDown(int tabIndex)
{
    if (!isProtectedPage(tabIndex) || PageControl1->currentIndex() == tabIndex)
        return false;
    const char* const lines[] = {"the selected Deposition Monitor 'Connections' page",
                                 "the selected Deposition Monitor 'Sources' page",
                                 "the selected Deposition Monitor 'Sensors & Timers' page"};
    const int line = tabIndex == ConnectionsPage ? 0 : tabIndex == SourcesPage_ ? 1 : 2;
    if (!askUserAccess("Please type your user name and password to enter", lines[line]))
        return false;
    m_accessGranted = true;
    PageControl1->setCurrentIndex(tabIndex);
    m_accessGranted = false;
    return true;
}

void TFrmDEPMO::showPageGranted(int index)
{
    if (PageControl1->currentIndex() == index) {
        PageControl1Change();
        return;
    }
    m_accessGranted = true;
    PageControl1->setCurrentIndex(index);
    m_accessGranted = false;
}

void TFrmDEPMO::GoTo_IOClick()
{
    PageControl7->setCurrentWidget(ioAssignmentPage);
    showPageGranted(ConnectionsPage);
    ioAssignmentPage->lockTables();
}

void TFrmDEPMO::PageControl1Change()
{
    const int page = PageControl1->currentIndex();
    // 1. While a run sheet loads or a prediction runs, the process page stays in front.
    if (!Panel97->isHidden() && page != ProcessPage) {
        PageControl1->setCurrentIndex(ProcessPage);
        return;
    }
    // 2-3. Focus, and every entry to the connection pages locks the I/O tables again.
    switch (page) {
    case OpticalMonitorPage:
    case CrystalMonitorPage:
        PageControl1->currentWidget()->setFocus();
        break;
    case MaterialsFilesPage_:
        materialsPage->Panel2->setFocus();
        materialsPage->update();
        break;
    case SensorsTimersPage_:
        PageControl1->currentWidget()->setFocus();
        break;
    case ConnectionsPage:
        ioAssignmentPage->lockTables();
        PageControl7->currentWidget()->setFocus();
        break;
    default:
        break;
    }
    // 5. Leaving the plant-configuration pages locks every source, sensor and timer editor.
    if (!isProtectedPage(page)) {
        lockCommandClick(kLockAllSources);
        lockCommandClick(kLockAllSensors);
    }
    update();
}
