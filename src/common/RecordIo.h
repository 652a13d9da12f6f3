#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Field access to one fixed-size binary record at fixed byte offsets: little-endian integers,
// 8-byte IEEE doubles, 4-byte singles and short strings (a length byte, then up to `capacity`
// Windows-1252 characters). Every access checks the record's length and throws TruncatedRecord.
class RecordReader
{
public:
    explicit RecordReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t size() const { return m_bytes.size(); }
    std::uint8_t byteAt(std::size_t offset) const;
    bool boolAt(std::size_t offset) const { return byteAt(offset) != 0; }
    std::int16_t int16At(std::size_t offset) const;
    std::uint16_t uint16At(std::size_t offset) const;
    std::int32_t int32At(std::size_t offset) const;
    std::uint32_t uint32At(std::size_t offset) const;
    double doubleAt(std::size_t offset) const;
    float floatAt(std::size_t offset) const;
    // A string[capacity] field; a length byte above capacity is clamped to capacity. Returns UTF-8.
    std::string shortStringAt(std::size_t offset, std::size_t capacity) const;
    // The raw bytes of a short string's characters, without conversion.
    std::string shortStringBytesAt(std::size_t offset, std::size_t capacity) const;

private:
    void require(std::size_t offset, std::size_t count) const;
    std::span<const std::uint8_t> m_bytes;
};

// Builds one record of a fixed size, zero-filled unless built from existing bytes (which keeps
// padding and unused string characters as they were).
class RecordWriter
{
public:
    explicit RecordWriter(std::size_t size) : m_bytes(size, 0) {}
    explicit RecordWriter(std::vector<std::uint8_t> existing) : m_bytes(std::move(existing)) {}

    void setByte(std::size_t offset, std::uint8_t value);
    void setBool(std::size_t offset, bool value) { setByte(offset, value ? 1 : 0); }
    void setInt16(std::size_t offset, std::int16_t value);
    void setUint16(std::size_t offset, std::uint16_t value);
    void setInt32(std::size_t offset, std::int32_t value);
    void setUint32(std::size_t offset, std::uint32_t value);
    void setDouble(std::size_t offset, double value);
    void setFloat(std::size_t offset, float value);
    // Writes the length byte and the characters of a UTF-8 text converted to Windows-1252, cut to
    // capacity; bytes after the text are left as they are.
    void setShortString(std::size_t offset, std::size_t capacity, std::string_view utf8Text);
    void setShortStringBytes(std::size_t offset, std::size_t capacity, std::string_view rawBytes);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::vector<std::uint8_t>&& take() { return std::move(m_bytes); }

private:
    void require(std::size_t offset, std::size_t count) const;
    std::vector<std::uint8_t> m_bytes;
};

// Splits a whole file into records of recordSize bytes; throws FileFormatError when the file
// length is not a whole number of records.
std::vector<std::span<const std::uint8_t>> splitRecords(std::span<const std::uint8_t> file,
                                                        std::size_t recordSize,
                                                        const std::string& pathForMessage = {});

// Record tallies. Every record but the last carries its 1-based position; the last carries a sum.
// The "stored" rule sums the tallies stored in records 1..n-1; the "position" rule sums 1..n-1.
std::int64_t positionTallySum(std::size_t recordCount);
bool storedTallyMatches(std::span<const std::int32_t> storedTallies);
bool positionTallyMatches(std::size_t recordCount, std::int64_t lastTally);
