/*
 * Moves typed values between memory and fixed byte offsets of a record, and cuts a file into
 * records. Each accessor first calls require(), which throws TruncatedRecord when the field would
 * pass the end of the bytes, and only then copies. Texts go through a raw-byte layer, with the
 * Windows-1252 conversion on top. The tally functions check a list's last number against the sum
 * of those before it.
 */
#include "common/RecordIo.h"

#include "common/Cp1252.h"
#include "common/Errors.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Values are copied in native byte order with no swapping, so a big-endian build must stop here.
static_assert(std::endian::native == std::endian::little, "record files are little-endian");

namespace {

template <typename T> T load(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // Copying through memcpy allows any offset, since record fields need not be aligned for T. The
    // bounds are the caller's duty.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

template <typename T> void store(std::vector<std::uint8_t>& bytes, std::size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

} // namespace

void RecordReader::require(std::size_t offset, std::size_t count) const
{
    // Subtracting instead of adding offset and count avoids wraparound. With 10 bytes, offset 8
    // and count 4, 4 > 2 throws.
    if (offset > m_bytes.size() || count > m_bytes.size() - offset)
        throw TruncatedRecord(offset, count, m_bytes.size());
}

std::uint8_t RecordReader::byteAt(std::size_t offset) const
{
    require(offset, 1);
    return m_bytes[offset];
}

std::int16_t RecordReader::int16At(std::size_t offset) const
{
    require(offset, 2);
    return load<std::int16_t>(m_bytes, offset);
}

std::uint16_t RecordReader::uint16At(std::size_t offset) const
{
    require(offset, 2);
    return load<std::uint16_t>(m_bytes, offset);
}

std::int32_t RecordReader::int32At(std::size_t offset) const
{
    require(offset, 4);
    return load<std::int32_t>(m_bytes, offset);
}

std::uint32_t RecordReader::uint32At(std::size_t offset) const
{
    require(offset, 4);
    return load<std::uint32_t>(m_bytes, offset);
}

double RecordReader::doubleAt(std::size_t offset) const
{
    require(offset, 8);
    return load<double>(m_bytes, offset);
}

float RecordReader::floatAt(std::size_t offset) const
{
    require(offset, 4);
    return load<float>(m_bytes, offset);
}

std::string RecordReader::shortStringBytesAt(std::size_t offset, std::size_t capacity) const
{
    require(offset, capacity + 1);
    // The stored length byte may exceed the field, so it is capped: 20 in a field of 12 reads 12
    // characters.
    const std::size_t length = std::min<std::size_t>(m_bytes[offset], capacity);
    return std::string(reinterpret_cast<const char*>(m_bytes.data() + offset + 1), length);
}

std::string RecordReader::shortStringAt(std::size_t offset, std::size_t capacity) const
{
    return cp1252ToUtf8(shortStringBytesAt(offset, capacity));
}

void RecordWriter::require(std::size_t offset, std::size_t count) const
{
    if (offset > m_bytes.size() || count > m_bytes.size() - offset)
        throw TruncatedRecord(offset, count, m_bytes.size());
}

void RecordWriter::setByte(std::size_t offset, std::uint8_t value)
{
    require(offset, 1);
    m_bytes[offset] = value;
}

void RecordWriter::setInt16(std::size_t offset, std::int16_t value)
{
    require(offset, 2);
    store(m_bytes, offset, value);
}

void RecordWriter::setUint16(std::size_t offset, std::uint16_t value)
{
    require(offset, 2);
    store(m_bytes, offset, value);
}

void RecordWriter::setInt32(std::size_t offset, std::int32_t value)
{
    require(offset, 4);
    store(m_bytes, offset, value);
}

void RecordWriter::setUint32(std::size_t offset, std::uint32_t value)
{
    require(offset, 4);
    store(m_bytes, offset, value);
}

void RecordWriter::setDouble(std::size_t offset, double value)
{
    require(offset, 8);
    store(m_bytes, offset, value);
}

void RecordWriter::setFloat(std::size_t offset, float value)
{
    require(offset, 4);
    store(m_bytes, offset, value);
}

void RecordWriter::setShortStringBytes(std::size_t offset, std::size_t capacity, std::string_view rawBytes)
{
    require(offset, capacity + 1);
    const std::size_t length = std::min(rawBytes.size(), capacity);
    // The length fits its byte only while capacity is at most 255, which fieldsFit checks for
    // described formats.
    m_bytes[offset] = static_cast<std::uint8_t>(length);
    std::memcpy(m_bytes.data() + offset + 1, rawBytes.data(), length);
}

void RecordWriter::setShortString(std::size_t offset, std::size_t capacity, std::string_view utf8Text)
{
    // Converting before the cut makes capacity count Windows-1252 bytes, so no UTF-8 sequence is
    // split.
    setShortStringBytes(offset, capacity, utf8ToCp1252(utf8Text));
}

std::vector<std::span<const std::uint8_t>>
splitRecords(std::span<const std::uint8_t> file, std::size_t recordSize, const std::string& pathForMessage)
{
    // The zero test comes first because the remainder would divide by zero. The last argument is
    // where the whole records end: 96 for 100 bytes in records of 32.
    if (recordSize == 0 || file.size() % recordSize != 0)
        throw FileFormatError("File length " + std::to_string(file.size()) +
                                  " is not a multiple of the record size " + std::to_string(recordSize),
                              pathForMessage, file.size() - file.size() % (recordSize ? recordSize : 1));
    // The pieces are views into file, so its bytes must outlive them. An empty file gives an empty
    // list.
    std::vector<std::span<const std::uint8_t>> records;
    records.reserve(file.size() / recordSize);
    for (std::size_t offset = 0; offset < file.size(); offset += recordSize)
        records.push_back(file.subspan(offset, recordSize));
    return records;
}

std::int64_t positionTallySum(std::size_t recordCount)
{
    if (recordCount < 2)
        return 0;
    const auto n = static_cast<std::int64_t>(recordCount) - 1;
    // Four records give n = 3 and a sum of 6.
    return n * (n + 1) / 2;
}

bool storedTallyMatches(std::span<const std::int32_t> storedTallies)
{
    if (storedTallies.empty())
        return false;
    // The 64-bit sum cannot overflow where an int32 one could. Tallies 1, 2, 3, 6 pass; a single
    // record passes only with 0.
    std::int64_t sum = 0;
    for (std::size_t i = 0; i + 1 < storedTallies.size(); ++i)
        sum += storedTallies[i];
    return sum == storedTallies.back();
}

bool positionTallyMatches(std::size_t recordCount, std::int64_t lastTally)
{
    return recordCount > 0 && positionTallySum(recordCount) == lastTally;
}
