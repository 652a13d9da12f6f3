#pragma once

#include "common/ReportTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

// The text a report shows for one field of one record of a report table; a test failure when the
// table has no such field.
inline std::string reportFieldText(const ReportTableData& table, std::size_t record, const std::string& field)
{
    for (std::size_t f = 0; f < table.fields.size(); ++f)
        if (table.fields[f].name == field)
            return formatReportValue(table.fields[f], table.records.at(record).at(f));
    ADD_FAILURE() << "no field " << field;
    return {};
}
