/*
 * Queues merged summaries through one scratch editor, which serves one reading at a time. A
 * request that finds the scratch editor busy is put off and calls append() again when the reading
 * ends. The drop counter ties each waiting request to the moment it was made, so dropAll() makes
 * the older ones do nothing.
 */
#include "ui/SummaryAppends.h"

#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/SummaryDocument.h"
#include "ui/TemplateReport.h"

#include <QTextEdit>

#include <exception>

void SummaryAppends::append(std::function<void()> writeTables, const TemplateReport& report,
                            const QString& errorCode, std::function<void(const TemplateMergeResult&)> failed,
                            std::function<void()> appended)
{
    const unsigned drops = m_drops;
    // The lambda copies the arguments, the report included, because it may run long after the
    // caller's own are gone. The tables are written only after this wait, so a later request does
    // not rewrite them while an earlier one is still being read.
    if (RichTextActions::waitsForReading(m_scratch, [=, this] {
            if (drops == m_drops)
                append(writeTables, report, errorCode, failed, appended);
        }))
        return;
    try {
        writeTables();
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()), m_summary.window());
        return;
    }
    RichTextActions::OpenMergedReport(m_scratch, report, errorCode, std::move(failed),
                                      [this, appended = std::move(appended)](bool loaded) {
                                          if (!loaded)
                                              return;
                                          const int start = appendDocumentAtEnd(m_summary, *m_scratch.document());
                                          // The callback goes first, so a page it brings up is
                                          // already in front when the editor is scrolled.
                                          if (appended)
                                              appended();
                                          showFromItsStart(m_summary, start);
                                      });
}

void SummaryAppends::dropAll()
{
    // The count must change before the cancel: the waiting requests run inside it and compare
    // their own number with this one.
    ++m_drops;
    RichTextActions::cancelReading(m_scratch); // what waited for it runs now, and finds the drop
}
