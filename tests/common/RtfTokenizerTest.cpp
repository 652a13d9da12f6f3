/*
 * Exercises the RTF tokenizer, the RTF writer and the storing of report tables. A helper flattens
 * the token stream into one string, so a whole parse is checked by one comparison, and the
 * writer's output goes through the same helper to show that escaping and reading agree. The table
 * test reaches a temporary folder through an alias, which is registered outside the test's own
 * objects and therefore cleared before and after use.
 */
#include "common/ReportTable.h"
#include "common/TableDatabase.h"
#include "common/rtf/RtfOutput.h"
#include "common/rtf/RtfTokenizer.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Returns a view, not a copy, so the string must outlive the span. In tokenize the parameter lives
// as long as the tokenizer does.
std::span<const std::uint8_t> bytesOf(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Text of every Text token, with control words as "\word" and groups as braces.
std::string tokenize(const std::string& rtf)
{
    RtfTokenizer tokenizer(bytesOf(rtf));
    std::string out;
    // An RtfFormatError passes through uncaught; the test of broken input relies on that.
    for (RtfToken t = tokenizer.next(); t.type != RtfTokenType::End; t = tokenizer.next()) {
        if (t.type == RtfTokenType::Text)
            out += t.text;
        else if (t.type == RtfTokenType::GroupStart)
            out += '{';
        else if (t.type == RtfTokenType::GroupEnd)
            out += '}';
        else if (t.type == RtfTokenType::ControlWord)
            out += "\\" + std::string(t.word) + (t.hasParam ? std::to_string(t.param) : "") + " ";
        else if (t.type == RtfTokenType::Binary)
            out += "<bin" + std::to_string(t.data.size()) + ">";
    }
    return out;
}

} // namespace

TEST(RtfTokenizer, ReadsWordsSymbolsHexAndUnicodeWithFallback)
{
    // Hexadecimal characters are read as Windows-1252 and come out as UTF-8: B5 gives C2 B5, 80
    // gives the euro sign. Escaped braces and backslashes arrive as text, so the inner braces
    // expected here are no group.
    EXPECT_EQ(tokenize("{\\rtf1\\b0 x\\'b5\\'80\\{\\}\\\\}"), "{\\rtf1 \\b0 x\xC2\xB5\xE2\x82\xAC{}\\}");
    // \uN skips one fallback character by default, \uc2 two, a \'hh counts as one.
    EXPECT_EQ(tokenize("{\\u233?a\\uc2\\u8364\\'80\\'80b}"), "{\xC3\xA9"
                                                             "a\\uc2 \xE2\x82\xAC"
                                                             "b}");
    // A fallback ends at a group boundary; \uc is kept per group.
    EXPECT_EQ(tokenize("{{\\uc3\\u956 x}\\u956 yz}"), "{{\\uc3 \xCE\xBC}\xCE\xBCz}");
    // Negative parameters and surrogate pairs.
    EXPECT_EQ(tokenize("{\\u-4064?\\u-10179?\\u-8704?}"), "{\xEF\x80\xA0\xF0\x9F\x98\x80}");
    // The space after \bin3 only ends the control word. The three data bytes are "{", "}" and "\",
    // so the x is plain text and the braces open no group.
    EXPECT_EQ(tokenize("{\\bin3 {}\\x}"), "{<bin3>x}");
}

TEST(RtfTokenizer, BrokenInputFailsCleanly)
{
    // The braces balance, so depth alone can make this case fail.
    const std::string deep = std::string(100000, '{') + std::string(100000, '}');
    const std::vector<std::string> cases = {
        "",                                   // nothing
        "plain text",                         // no group
        "{\\rtf1 text",                       // truncated
        "{\\rtf1 {\\b text}",                 // unbalanced braces
        deep,                                 // nesting far past the limit
        "{\\rtf1\\bin2147483647 abc}",        // \bin longer than the file
        "{\\rtf1\\bin99999999999999999999 }", // \bin with an absurd length
        "{\\rtf1 \\'4",                       // truncated hexadecimal character
        "{\\rtf1 \\",                         // truncated control word
    };
    for (const std::string& rtf : cases)
        EXPECT_THROW(tokenize(rtf), RtfFormatError) << rtf.substr(0, 40);
}

TEST(RtfOutput, EscapesTextAndCollectsTables)
{
    RtfOutput out;
    EXPECT_EQ(out.fontIndex("Arial"), 0);
    EXPECT_EQ(out.fontIndex("Times New Roman"), 1);
    EXPECT_EQ(out.fontIndex("Arial"), 0);
    // Colours count from 1 because the colour table starts with an empty entry, the automatic
    // colour; fonts count from 0. Asking again for a known entry returns its first index.
    EXPECT_EQ(out.colorIndex(255, 0, 0), 1);
    EXPECT_EQ(out.colorIndex(255, 0, 0), 1);
    out.text("a{b}\\c\t\xC3\xA9\xE2\x82\xAC\xC2\xB5\xCE\xBC\xF0\x9F\x98\x80");
    const std::string rtf = out.finish();
    EXPECT_NE(rtf.find("{\\f1\\fnil\\fcharset0 Times New Roman;}"), std::string::npos);
    EXPECT_NE(rtf.find("{\\colortbl;\\red255\\green0\\blue0;}"), std::string::npos);
    EXPECT_NE(rtf.find("a\\{b\\}\\\\c\\tab \\'e9\\'80\\'b5\\u956?\\u-10179?\\u-8704?"), std::string::npos);
    // What the writer escapes the tokenizer reads back.
    EXPECT_EQ(tokenize("{" + std::string(rtf.substr(rtf.find("a\\{")))),
              "{a{b}\\c\\tab \xC3\xA9\xE2\x82\xAC\xC2\xB5\xCE\xBC\xF0\x9F\x98\x80}");
}

TEST(ReportTable, CreatesFillsAndFormatsByDeclaredType)
{
    TempFolder folder("reporttable");
    clearTableAliases();
    registerTableAlias(kPrintTablesAlias, folder.path().string());
    const std::vector<ReportField> fields = {ReportField::smallInt("Points", true),
                                             ReportField::bcd("N", 9, 5), ReportField::string("Name", 20),
                                             ReportField::memo("Notes")};
    writeReportTable(kPrintTablesAlias, "data_v", fields,
                     {{1.0, 1.52, std::string("a"), std::string("123")}});
    // Re-created, not appended to.
    writeReportTable(kPrintTablesAlias, "data_v", fields,
                     {{2.0, 1.52, std::string("x"), std::string("line 1\nline 2")},
                      {3.0, -0.000004, std::monostate{}, std::string("007")}});
    const auto data = readReportTable(kPrintTablesAlias, "data_v");
    ASSERT_TRUE(data);
    ASSERT_EQ(data->fields.size(), 4u);
    EXPECT_EQ(data->fields[1].kind, ReportFieldKind::Bcd);
    EXPECT_EQ(data->fields[1].size, 9);
    EXPECT_EQ(data->fields[1].scale, 5);
    EXPECT_TRUE(data->fields[0].required);
    ASSERT_EQ(data->records.size(), 2u);
    const auto& r0 = data->records[0];
    const auto& r1 = data->records[1];
    // The declared field decides the format, not the type of the value: the double 2.0 shows as
    // "2" in a small integer, and 1.52 gets the five decimals of its scale. An absent value gives
    // an empty text.
    EXPECT_EQ(formatReportValue(data->fields[0], r0[0]), "2");
    EXPECT_EQ(formatReportValue(data->fields[1], r0[1]), "1.52000");
    EXPECT_EQ(formatReportValue(data->fields[2], r1[2]), "");
    EXPECT_EQ(formatReportValue(data->fields[3], r1[3]), "007"); // a memo stays text
    EXPECT_FALSE(readReportTable(kPrintTablesAlias, "missing"));
    // One value for four fields is refused.
    EXPECT_THROW(writeReportTable(kPrintTablesAlias, "bad", fields, {{1.0}}), StratavueError);
    clearTableAliases();
}
