#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Names kept as std::string by the plain code, as a list for the list boxes.
inline QStringList toStringList(const std::vector<std::string>& names)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& n : names)
        list << QString::fromStdString(n);
    return list;
}
