/*
 * Writes small text files into a temporary folder, runs ParseNKTextFile on them and checks the
 * returned code together with the contents of NKImportData. Accepted files must give the
 * wavelength, n and k columns in file order. Refused files must give their specific code and leave
 * the wavelength column empty. The message tests pass a code, a file name and the same data struct
 * to nkImportMessage, which takes the two duplicate line numbers from that struct.
 */
#include "materials/NKTextImport.h"

#include "MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Row i has wavelength 300 + i, so lines(7) runs from 301 to 307 with no repeats. Each row ends in
// a newline, and `last` is appended unchanged after the final one.
std::string lines(int count, const std::string& last = {})
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::to_string(300 + i) + " 1.5 0.01\n";
    return text + last;
}

TEST(NKTextImport, ReadsThreeNumbersPerLineInFileOrder)
{
    MaterialTablesFolder folder;
    NKImportData data;
    // One sample covers CRLF and LF endings, an exponent and a last line without a newline. The
    // wavelengths are unsorted on purpose, since the parser must not reorder them.
    ASSERT_EQ(ParseNKTextFile(folder.file("a.txt", "800 1.46 0\r\n400 1.5 0.002\n600 1.48 1e-3"), data),
              kNKImportOk);
    EXPECT_EQ(data.lambdaNm, (std::vector<double>{800, 400, 600}));
    EXPECT_EQ(data.n, (std::vector<double>{1.46, 1.5, 1.48}));
    EXPECT_EQ(data.k, (std::vector<double>{0, 0.002, 0.001}));
    // `data` still holds three rows here, so a size of 500 also shows that a parse replaces
    // earlier values. The newline after row 500 does not count as another line.
    ASSERT_EQ(ParseNKTextFile(folder.file("full.txt", lines(500)), data), kNKImportOk);
    EXPECT_EQ(data.lambdaNm.size(), 500u);
}

TEST(NKTextImport, RefusesBadFilesWithTheirCodes)
{
    MaterialTablesFolder folder;
    std::string sevenLines = lines(7);
    sevenLines.replace(sevenLines.rfind("307"), 3, "303"); // line 7 repeats line 3's wavelength
    const struct
    {
        const char* name;
        std::string content;
        int code;
    } cases[] = {
        {"two blanks", "400  1.5 0\n", kNKImportNotANumber},
        {"trailing blank", "400 1.5 0 \n", kNKImportNotANumber},
        {"two numbers", "400 1.5\n", kNKImportNotANumber},
        {"tab", "400\t1.5 0\n", kNKImportNotANumber},
        {"empty line", "400 1.5 0\n\n500 1.5 0\n", kNKImportNotANumber},
        {"comma decimal", "400 1,5 0\n", kNKImportNotANumber},
        {"501 lines, last empty", lines(500, "\n"), kNKImportTooManyLines},
        {"n = 101", "400 1.5 0\n500 101 0\n", kNKImportOutOfRange},
        {"wavelength 0.5", "0.5 1.5 0\n", kNKImportOutOfRange},
        {"equal wavelengths", sevenLines, kNKImportDuplicate},
        {"no line", "", kNKImportEmpty},
    };
    for (const auto& c : cases) {
        // A fresh struct for each case keeps rows or duplicate line numbers of one case from
        // satisfying the checks of the next.
        NKImportData data;
        EXPECT_EQ(ParseNKTextFile(folder.file("bad.txt", c.content), data), c.code) << c.name;
        EXPECT_TRUE(data.lambdaNm.empty()) << c.name;
        if (c.code == kNKImportDuplicate) {
            // Line numbers count from 1, with the earlier occurrence in A.
            EXPECT_EQ(data.duplicateLineA, 3);
            EXPECT_EQ(data.duplicateLineB, 7);
        }
    }
    NKImportData data;
    EXPECT_EQ(ParseNKTextFile(folder.dir.path().toStdString() + "/missing.txt", data), kNKImportCannotOpen);
}

// Neither a pipe with no writer nor a device may hold the import, and a huge file is refused unread.
TEST(NKTextImport, RefusesPipesDevicesAndOversizedFilesWithoutReadingThem)
{
    MaterialTablesFolder folder;
    const std::string fifo = folder.dir.path().toStdString() + "/pipe.txt";
    // Opening a pipe for reading normally blocks until a writer appears, so a parser that simply
    // opened it would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    NKImportData data;
    EXPECT_EQ(ParseNKTextFile(fifo, data), kNKImportCannotOpen);
    EXPECT_EQ(ParseNKTextFile("/dev/zero", data), kNKImportCannotOpen);

    const std::string big = folder.file("big.txt", lines(3));
    // The cast makes the shift 64 bits wide; 3 << 30 is 3221225472, which overflows a 32-bit int.
    // The file still starts with three valid rows, so its size is the only reason to refuse it.
    std::filesystem::resize_file(big, std::uintmax_t{3} << 30); // sparse: no disk is used
    EXPECT_EQ(ParseNKTextFile(big, data), kNKImportTooLarge);
    EXPECT_TRUE(data.lambdaNm.empty());
    EXPECT_EQ(nkImportMessage(kNKImportTooLarge, "big.txt", data),
              "The file big.txt is longer than any n,k table (1048576 bytes at most). Operation Canceled.");
}

TEST(NKTextImport, MessagesNameTheFileAndTheLines)
{
    // Filled by hand without a parse. Only the duplicate message is expected to show 3 and 7.
    NKImportData data;
    data.duplicateLineA = 3;
    data.duplicateLineB = 7;
    EXPECT_EQ(nkImportMessage(kNKImportNotANumber, "x.txt", data),
              "Error reading file x.txt. Certain values from the file can not be converted to real numbers. "
              "Please check the data. Operation Canceled.");
    EXPECT_EQ(nkImportMessage(kNKImportTooManyLines, "x.txt", data),
              "The number of input data points in the file x.txt for regression function exceeds the maximum "
              "number of 500 points. Operation Canceled.");
    EXPECT_EQ(nkImportMessage(kNKImportDuplicate, "x.txt", data),
              "It is not possible to have two or more identical values of the wavelength as an input for "
              "regression function. There are two identical inputs on lines 3 and 7 in the file x.txt that "
              "could result in the Primary Key violation (wavelength column). Please check the data. "
              "Operation Canceled.");
    EXPECT_EQ(nkImportMessage(kNKImportOutOfRange, "x.txt", data),
              "Error reading file x.txt. Numerical values for certain data from the file are out of range. "
              "Please check the data. Operation Canceled.");
    EXPECT_NE(nkImportMessage(kNKImportCannotOpen, "/tmp/x.txt", data).find("/tmp/x.txt"), std::string::npos);
}

} // namespace
