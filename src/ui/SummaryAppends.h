#pragma once

#include <QString>

#include <functional>

class QTextEdit;
class TemplateReport;
struct TemplateMergeResult;

// The summaries a window merges from report templates and appends to its summary editor, one after
// another in the order asked: each is merged and read off the window's thread into a hidden scratch
// editor, then appended and shown from its start. Dropping them (Delete Summary, the window's
// closing) cancels the merge under way and every one asked for before: none is appended later.
class SummaryAppends
{
public:
    // Both editors belong to the window, which outlives this.
    SummaryAppends(QTextEdit& summary, QTextEdit& scratch) : m_summary(summary), m_scratch(scratch) {}

    // Once the summaries asked for before are in: `writeTables` writes the report's tables (an error
    // it throws is shown and nothing is merged), the report is merged and appended, `appended` runs
    // (to show the summary's page, say) and the appended summary is shown from its start. A merge
    // that fails goes to `failed`.
    void append(std::function<void()> writeTables, const TemplateReport& report, const QString& errorCode,
                std::function<void(const TemplateMergeResult&)> failed, std::function<void()> appended = {});
    void dropAll();

private:
    QTextEdit& m_summary;
    QTextEdit& m_scratch;
    unsigned m_drops = 0; // a summary asked for before a drop is not appended after it
};
