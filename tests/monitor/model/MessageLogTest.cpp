// The notes' one door: a note waits for logs to file it, a filer's own note is filed after the one
// it was filing, and a closed filer hands back to the one before it.
#include "monitor/model/MessageLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingFiler : public MessageLog::Filer
{
public:
    RecordingFiler(MessageLog& log, std::string time) : m_log(log), m_time(std::move(time)) {}
    std::string stamp() const override { return m_time; }
    void file(const std::string& stampedLine) override
    {
        filed.push_back(stampedLine);
        // A file that fails notes its failure through the same door.
        if (failNext) {
            failNext = false;
            m_log.note("the file failed");
        }
    }

    std::vector<std::string> filed;
    bool failNext = false;

private:
    MessageLog& m_log;
    std::string m_time;
};

} // namespace

TEST(MessageLog, NotesWaitForTheLogsAndAreFiledOnceInTheOrderWritten)
{
    MessageLog log;
    log.note("before the logs");
    RecordingFiler first(log, "t1");
    log.subscribe(first);
    EXPECT_EQ(first.filed, std::vector<std::string>{"t1  before the logs"});

    first.failNext = true;
    log.note("one");
    log.note("two");
    EXPECT_EQ(first.filed, (std::vector<std::string>{"t1  before the logs", "t1  one", "t1  the file failed", "t1  two"}));

    // A second monitor's logs file from now on, and the first ones again once those close.
    {
        RecordingFiler second(log, "t2");
        log.subscribe(second);
        log.note("three");
        EXPECT_EQ(second.filed, std::vector<std::string>{"t2  three"});
        log.unsubscribe(second);
    }
    log.note("four");
    EXPECT_EQ(first.filed.back(), "t1  four");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"before the logs", "one", "the file failed", "two", "three", "four"}));
    EXPECT_EQ(log.recent().size(), 6u);
    EXPECT_EQ(log.recent()[4], "t2  three");
}

TEST(MessageLog, OnlyTheNewestAreKept)
{
    MessageLog log;
    RecordingFiler filer(log, "t");
    log.subscribe(filer);
    for (std::size_t i = 0; i < 2 * MessageLog::kKept + 1; ++i)
        log.note("note " + std::to_string(i));
    EXPECT_EQ(filer.filed.size(), 2 * MessageLog::kKept + 1);
    EXPECT_EQ(log.lines().size(), MessageLog::kKept);
    EXPECT_EQ(log.lines().back(), "note " + std::to_string(2 * MessageLog::kKept));
    EXPECT_EQ(log.recent().size(), MessageLog::kKept);
    log.note("one more");
    EXPECT_EQ(filer.filed.back(), "t  one more");
}
