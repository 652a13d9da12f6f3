#pragma once

#include "common/TableDatabase.h"
#include "ui/DocumentFiles.h"
#include "ui/RichTextModel.h"

#include <QString>

#include <memory>
#include <string>

class QWidget;

// The report merge: fills an RTF template from report tables and writes the output RTF.
//
// Field syntax (see docs/report-templates.md):
//   {{Table.Field}}            the field's value of the current record; outside a band the first
//                              record, or an empty text when the table has no record
//   {{#Table}} in the first cell of a table row    the row repeats once per record of Table
//   {{#Table}} ... {{/Table}}  the paragraphs between the two marker paragraphs repeat per record
// Values are formatted by field type (ReportTable.h); a memo's line breaks become paragraph
// breaks; the character format of the field's first character applies to the whole value.

struct TemplateMergeResult
{
    enum class Status
    {
        Ok,
        MissingTemplate, // code holds the caller's error code
        Failed           // message names what went wrong (an unknown table or field, a broken file)
    };
    Status status = Status::Ok;
    QString code;
    QString message;

    bool ok() const { return status == Status::Ok; }
};

class TemplateReport
{
public:
    TemplateReport(QString templatePath, QString outputPath, std::string alias = kPrintTablesAlias);

    // Merges the template into the output file. Before anything else the output file of an
    // earlier merge is removed, so that on any failure no output file is left to be shown as new.
    // A missing template fails with the given code and touches no table.
    TemplateMergeResult execute(const QString& errorCode) const;
    // The merge and the reading of its output (pictures decoded) as one step, made to run off the
    // window's thread: `merged` gets the merge's outcome, and only a merge that wrote its output
    // reads it. Merges run one at a time, as windows share output files (RSRTF0.rtf, MSRTF0.rtf),
    // so what is read is this merge's output.
    ReadDocumentFile executeAndRead(const QString& errorCode, TemplateMergeResult& merged,
                                    Progress* progress = nullptr) const;
    // As executeAndRead, but the output, once written, is copied byte for byte to `copyPath` and the
    // copy is read, both before any other merge runs, so that the copy is this merge's output. A
    // merge that fails or is cancelled through `progress` leaves no file at `copyPath` (one the
    // caller made to hold the name included). A copy that cannot be written throws FileIoError (the
    // merge's outcome is in `merged`).
    ReadDocumentFile executeCopyAndRead(const QString& errorCode, const QString& copyPath,
                                        TemplateMergeResult& merged, Progress* progress = nullptr) const;

    // The merge alone, on the template's document model (tables read from the alias, or from
    // the copy takeTablesNow took); throws StratavueError naming an unknown table or field.
    RtDocument merge(const RtDocument& templateModel) const;

    // Makes the merge read its tables from a copy of the alias's database taken now, not from the
    // database as it is when the merge runs: a merge left to run in the background then shows the
    // tables its window has just written, whatever another window writes meanwhile. Returns this
    // report, so that one built for the background takes its tables where it is built.
    TemplateReport& takeTablesNow();

    const QString& outputPath() const { return m_output; }

private:
    TemplateMergeResult mergeToOutput(const QString& errorCode) const;

    QString m_template;
    QString m_output;
    std::string m_alias;
    std::shared_ptr<const TableSnapshot> m_tables;
};

// "Some of the Input files are not found!. ERROR CODE = " + code + ending.
QString missingTemplateMessage(const QString& code, const QString& ending);
// Shows that message as an error box.
void showMissingTemplate(const QString& code, const QString& ending, QWidget* parent = nullptr);
// Shows why a merge failed: a missing template as showMissingTemplate with the merge's code,
// anything else by the merge's message.
void showMergeFailure(const TemplateMergeResult& merged, const QString& ending, QWidget* parent = nullptr);
