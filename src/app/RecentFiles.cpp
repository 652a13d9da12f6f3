/*
 * Keeps a list of file paths, newest first, and mirrors it in a QSettings store. Additions,
 * removals and cuts to the limit are written at once, while loading replaces the list in memory.
 * Loading reads only as many positions as the current limit allows, so set a larger limit before
 * it.
 */
#include "app/RecentFiles.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace {

const QString Group = QStringLiteral("MRU");

QString valueName(int position)
{
    return QStringLiteral("MRU%1").arg(position);
}

// Each caller opens its own store; destroying it at the end of the caller's scope writes out
// pending changes.
std::unique_ptr<QSettings> openStore(const QString& iniFile)
{
    if (iniFile.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("Ulmar Vurazo"), QStringLiteral("Stratavue"));
    return std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

} // namespace

RecentFiles::RecentFiles(QString iniFile) : m_iniFile(std::move(iniFile)) {}

void RecentFiles::setMaxItems(int maxItems)
{
    m_maxItems = std::clamp(maxItems, MinMaxItems, MaxMaxItems);
    // Writes only when entries were cut off, so setting a limit on a list that fits leaves the
    // store untouched.
    if (trim())
        store();
}

void RecentFiles::load()
{
    auto settings = openStore(m_iniFile);
    settings->beginGroup(Group);
    m_entries.clear();
    for (int position = 1; position <= m_maxItems; ++position) {
        const QString path = settings->value(valueName(position)).toString();
        // Gaps and repeats are skipped: values a, empty, a, b in positions 1 to 4 load as a, b.
        if (!path.isEmpty() && !m_entries.contains(path))
            m_entries.append(path);
    }
}

void RecentFiles::add(const QString& path)
{
    if (path.isEmpty())
        return;
    // Removing first avoids a duplicate: adding b to a, b, c gives b, a, c. Paths are compared as
    // exact text.
    m_entries.removeAll(path);
    m_entries.prepend(path);
    trim();
    store();
}

void RecentFiles::remove(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    m_entries.removeAt(index);
    store();
}

QString RecentFiles::displayName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void RecentFiles::fillMenu(QMenu* menu, const std::function<void(const QString&)>& chosen) const
{
    menu->clear();
    // An empty submenu stays disabled: once popped up empty, Qt never shows it again.
    menu->menuAction()->setEnabled(!m_entries.isEmpty());
    for (const QString& path : m_entries) {
        QAction* item = menu->addAction(displayName(path));
        item->setToolTip(path);
        // Callback and path are copied, because the action outlives this call and choosing a file
        // may reorder the list.
        QObject::connect(item, &QAction::triggered, menu, [chosen, path] { chosen(path); });
    }
}

bool RecentFiles::trim()
{
    if (m_entries.size() <= m_maxItems)
        return false;
    m_entries.erase(m_entries.begin() + m_maxItems, m_entries.end());
    return true;
}

void RecentFiles::store() const
{
    auto settings = openStore(m_iniFile);
    settings->beginGroup(Group);
    // Every numbered value goes, also any beyond a gap, so a removed entry never comes back.
    static const QRegularExpression numbered(QStringLiteral("^MRU\\d+$"));
    for (const QString& key : settings->childKeys())
        if (numbered.match(key).hasMatch())
            settings->remove(key);
    // Renumbers from 1 without gaps, newest first, the order load() reads back.
    for (int i = 0; i < m_entries.size(); ++i)
        settings->setValue(valueName(i + 1), m_entries[i]);
}
