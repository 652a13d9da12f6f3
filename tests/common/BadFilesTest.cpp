#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "common/MeasuredCurveFile.h"
#include "common/RunSheetFile.h"
#include "common/SettingsFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Opens the writing end of a named pipe when a reader is still busy after a few seconds, so that a
// reader blocked in open() makes the test fail instead of hanging it.
class PipeWatchdog
{
public:
    explicit PipeWatchdog(fs::path pipe)
        : m_thread([this, pipe = std::move(pipe)] {
              std::unique_lock lock(m_mutex);
              if (m_done.wait_for(lock, 5s, [this] { return m_finished; }))
                  return;
              m_fired = true;
              const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          })
    {
    }
    // Ends the watch; true when the reader had to be released.
    bool finish()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_fired = false;
    std::thread m_thread;
};

struct Reader
{
    const char* name;
    std::function<void(const fs::path&)> read;
    const char* tooLongMessage; // what a file longer than the format allows is refused with
};

const Reader kReaders[] = {
    {"raw bytes", [](const fs::path& p) { readFileBytes(p); }, nullptr},
    {"run sheet", [](const fs::path& p) { readRunSheetFile(p); }, kIncompatibleFileMessage},
    {"run sheet records", [](const fs::path& p) { readRunSheetRecords(p); }, nullptr},
    {"measured curve", [](const fs::path& p) { readMeasuredCurveFile(p); }, kIncompatibleFileMessage},
    {"settings", [](const fs::path& p) { readCheckedSettingsFile(p); },
     "The file 'Stvuinf.svx' that the Stratavue program attempts to open is not compatible with required "
     "format. Operation Canceled."},
};

class BadFilesTest : public testing::Test
{
protected:
    TempFolder m_dir{"badfiles"};
};

} // namespace

TEST_F(BadFilesTest, PipesAndDevicesAreRefusedWithoutWaiting)
{
    const fs::path pipe = m_dir / "pipe.rst";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const fs::path zero = m_dir / "zero.svx";
    fs::create_symlink("/dev/zero", zero);
    const fs::path folder = m_dir / "folder.msd";
    fs::create_directory(folder);

    for (const Reader& reader : kReaders) {
        for (const fs::path& path : {pipe, zero, folder}) {
            SCOPED_TRACE(std::string(reader.name) + " of " + path.filename().string());
            PipeWatchdog watchdog(pipe);
            EXPECT_THROW(reader.read(path), FileIoError);
            EXPECT_FALSE(watchdog.finish()) << "the reader waited in open()";
        }
    }
    // The device keeps its permissions: only regular files carry the read-only attribute.
    struct stat device
    {
    };
    ASSERT_EQ(::stat("/dev/zero", &device), 0);
    setReadOnly(zero, true);
    struct stat after
    {
    };
    ASSERT_EQ(::stat("/dev/zero", &after), 0);
    EXPECT_EQ(after.st_mode, device.st_mode);
}

TEST_F(BadFilesTest, FilesLongerThanTheirFormatAreRefusedUnread)
{
    // Sparse files of more than 2 GiB and just past each format's largest file.
    struct Case
    {
        std::size_t reader; // index into kReaders
        std::uintmax_t size;
    };
    const std::uintmax_t huge = (std::uintmax_t{2} << 30) + 368 * 280 * 40;
    const Case cases[] = {
        {1, huge},
        {1, (kRunSheetMaxRecords + 1) * kRunSheetRecordSize},
        {2, (kRunSheetMaxRecords + 1) * kRunSheetRecordSize},
        {3, huge},
        {3, (kSpectralDataMaxRecords + 1) * kSpectralDataRecordSize},
        {4, huge},
        {4, (SettingsFile::kMaxRecords + 1) * SettingsFile::kRecordSize},
        {0, kDefaultMaxFileBytes + 1},
    };
    const fs::path path = m_dir / "long.file";
    for (const Case& c : cases) {
        const Reader& reader = kReaders[c.reader];
        SCOPED_TRACE(std::string(reader.name) + ", " + std::to_string(c.size) + " bytes");
        fs::remove(path);
        {
            std::ofstream create(path);
        }
        fs::resize_file(path, c.size);
        const auto start = std::chrono::steady_clock::now();
        try {
            reader.read(path);
            ADD_FAILURE() << "accepted";
        } catch (const FileFormatError& e) {
            if (reader.tooLongMessage != nullptr) {
                EXPECT_STREQ(e.what(), reader.tooLongMessage);
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }

    // The largest legal run sheet is read: 5000 records of which the last carries the tally sum.
    std::vector<TRunSheetRecord> records(kRunSheetMaxRecords);
    records[2].HeaderText = "0";
    for (std::size_t i = 0; i < 3; ++i)
        records[6 + i].HeaderText = "5";
    setRunSheetTallies(records);
    writeRunSheetRecords(path, records);
    EXPECT_EQ(readRunSheetRecords(path).size(), kRunSheetMaxRecords);
    EXPECT_TRUE(readRunSheetFile(path).layers.empty());
}
