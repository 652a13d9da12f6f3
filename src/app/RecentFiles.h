#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QMenu;

// The list of recently opened files shown under File > Reopen: full paths, newest first, at most
// maxItems() of them. It lives in the user's settings under "Ulmar Vurazo"/"Stratavue", group
// "MRU", as values "MRU1" (newest), "MRU2", ...; every change is stored at once.
class RecentFiles
{
public:
    static constexpr int DefaultMaxItems = 10;
    static constexpr int MinMaxItems = 10;
    static constexpr int MaxMaxItems = 100;

    // Uses the user's settings; a non-empty `iniFile` keeps the list in that file instead (tests).
    explicit RecentFiles(QString iniFile = {});

    // Sets the maximum (clamped to 10 .. 100, the range the settings allow) and drops entries
    // beyond it from the bottom.
    void setMaxItems(int maxItems);
    int maxItems() const { return m_maxItems; }

    // Reads the stored values MRU1 to MRU<max> that exist, in order.
    void load();
    // Puts a path at the top, removing an equal entry and dropping entries beyond the maximum;
    // an empty path is ignored.
    void add(const QString& path);
    // Removes the entry at `index` (0 = newest); an index outside the list changes nothing.
    void remove(int index);

    const QStringList& entries() const { return m_entries; }
    // An entry as the menu shows it: the file name without its folder.
    static QString displayName(const QString& path);

    // Replaces the menu's items with one item per entry; choosing one calls `chosen` with its path.
    // The menu is disabled while the list is empty.
    void fillMenu(QMenu* menu, const std::function<void(const QString&)>& chosen) const;

private:
    void store() const;
    bool trim();

    QString m_iniFile;
    int m_maxItems = DefaultMaxItems;
    QStringList m_entries;
};
