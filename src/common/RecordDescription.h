#pragma once

#include "common/RecordIo.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// One description per record format: a table of fields (name, offset, kind, capacity), each bound
// to a member of the format's record struct, plus the record size and the format's tally rule.
// Decoding, encoding, whole-file lists and the tally come from the description alone:
//
//   constexpr RecordField<TFoo> kFooFields[] = {
//       recordField<&TFoo::Lambda>("Lambda", 0),
//       recordText<&TFoo::Name>("Name", 8, 12),
//       recordField<&TFoo::Tally>("Tally", 24),
//   };
//   constexpr RecordDescription<TFoo> kFoo{32, kFooFields, TallyRule::StoredSum, &TFoo::Tally};
//   static_assert(fieldsFit(kFoo));
//
// A member inside a nested struct is reached through a path of member pointers:
// recordField<&TDesignRecord::layerFS, &DesignLayerFields::n>("layerFS.n", 336).

enum class FieldKind
{
    Byte,
    Bool,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Float,
    Double,
    ShortString // a length byte, then `capacity` Windows-1252 characters; UTF-8 in memory
};

// Bytes a field takes in the record.
constexpr std::size_t fieldWidth(FieldKind kind, std::size_t capacity)
{
    switch (kind) {
    case FieldKind::Byte:
    case FieldKind::Bool:
        return 1;
    case FieldKind::Int16:
    case FieldKind::UInt16:
        return 2;
    case FieldKind::Int32:
    case FieldKind::UInt32:
    case FieldKind::Float:
        return 4;
    case FieldKind::Double:
        return 8;
    case FieldKind::ShortString:
        return 1 + capacity;
    }
    return 0;
}

// How a format checks its records' tallies. Writers set record k (1-based) to k and the last
// record to 1 + ... + (n-1) under both rules; readers check:
//   StoredSum:   the last tally equals the sum of the tallies stored in records 1..n-1;
//   PositionSum: the last tally equals 1 + ... + (n-1) computed from the number of records.
//   Fixed:       the last tally equals the description's fixedTally; no other record is examined
//                (writers store fixedTally in the last record).
enum class TallyRule
{
    None,
    StoredSum,
    PositionSum,
    Fixed
};

template <typename Record> struct RecordField
{
    std::string_view name;
    std::size_t offset = 0;
    FieldKind kind = FieldKind::Byte;
    std::size_t capacity = 0; // characters of a ShortString, else 0
    // Move the field between the record's bytes and its member; set by recordField/recordText.
    void (*read)(const RecordReader& in, const RecordField& field, Record& record) = nullptr;
    void (*write)(RecordWriter& out, const RecordField& field, const Record& record) = nullptr;

    constexpr std::size_t width() const { return fieldWidth(kind, capacity); }
};

template <typename Record> struct RecordDescription
{
    std::size_t size = 0; // bytes per record
    std::span<const RecordField<Record>> fields;
    TallyRule tallyRule = TallyRule::None;
    std::int32_t Record::*tally = nullptr; // the tally member (also one of the fields), if any
    std::int32_t fixedTally = 0;           // the last record's tally under TallyRule::Fixed
};

namespace record_detail {

template <typename Member> struct MemberOf;
template <typename Class, typename Value> struct MemberOf<Value Class::*>
{
    using Owner = Class;
};

// The record a path of member pointers starts from.
template <auto First, auto...> struct PathStart
{
    using Owner = typename MemberOf<decltype(First)>::Owner;
};
template <auto... Path> using PathOwner = typename PathStart<Path...>::Owner;

template <auto... Path, typename Record> constexpr auto& reach(Record& record)
{
    // clang-format off
    return (record .* ... .* Path);
    // clang-format on
}

template <auto... Path>
using PathValue = std::remove_cvref_t<decltype(reach<Path...>(std::declval<PathOwner<Path...>&>()))>;

template <typename T> constexpr FieldKind kindOf()
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return FieldKind::Byte;
    else if constexpr (std::is_same_v<T, bool>)
        return FieldKind::Bool;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return FieldKind::Int16;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return FieldKind::UInt16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return FieldKind::Int32;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return FieldKind::UInt32;
    else if constexpr (std::is_same_v<T, float>)
        return FieldKind::Float;
    else if constexpr (std::is_same_v<T, double>)
        return FieldKind::Double;
    else if constexpr (std::is_same_v<T, std::string>)
        return FieldKind::ShortString;
    else
        static_assert(!sizeof(T), "no record field kind for this member type");
}

template <typename T>
void readValue(const RecordReader& in, std::size_t offset, std::size_t capacity, T& value)
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        value = in.byteAt(offset);
    else if constexpr (std::is_same_v<T, bool>)
        value = in.boolAt(offset);
    else if constexpr (std::is_same_v<T, std::int16_t>)
        value = in.int16At(offset);
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        value = in.uint16At(offset);
    else if constexpr (std::is_same_v<T, std::int32_t>)
        value = in.int32At(offset);
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        value = in.uint32At(offset);
    else if constexpr (std::is_same_v<T, float>)
        value = in.floatAt(offset);
    else if constexpr (std::is_same_v<T, double>)
        value = in.doubleAt(offset);
    else
        value = in.shortStringAt(offset, capacity);
}

template <typename T>
void writeValue(RecordWriter& out, std::size_t offset, std::size_t capacity, const T& value)
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        out.setByte(offset, value);
    else if constexpr (std::is_same_v<T, bool>)
        out.setBool(offset, value);
    else if constexpr (std::is_same_v<T, std::int16_t>)
        out.setInt16(offset, value);
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        out.setUint16(offset, value);
    else if constexpr (std::is_same_v<T, std::int32_t>)
        out.setInt32(offset, value);
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        out.setUint32(offset, value);
    else if constexpr (std::is_same_v<T, float>)
        out.setFloat(offset, value);
    else if constexpr (std::is_same_v<T, double>)
        out.setDouble(offset, value);
    else
        out.setShortString(offset, capacity, value);
}

template <auto... Path>
constexpr auto makeField(std::string_view name, std::size_t offset, std::size_t capacity)
{
    using Record = PathOwner<Path...>;
    RecordField<Record> field;
    field.name = name;
    field.offset = offset;
    field.kind = kindOf<PathValue<Path...>>();
    field.capacity = capacity;
    field.read = [](const RecordReader& in, const RecordField<Record>& f, Record& r) {
        readValue(in, f.offset, f.capacity, reach<Path...>(r));
    };
    field.write = [](RecordWriter& out, const RecordField<Record>& f, const Record& r) {
        writeValue(out, f.offset, f.capacity, reach<Path...>(r));
    };
    return field;
}

} // namespace record_detail

// A number or flag field; its kind follows the member's type.
template <auto... Path> constexpr auto recordField(std::string_view name, std::size_t offset)
{
    static_assert(!std::is_same_v<record_detail::PathValue<Path...>, std::string>,
                  "a text field needs its capacity: use recordText");
    return record_detail::makeField<Path...>(name, offset, 0);
}

// A short string field of `capacity` characters.
template <auto... Path>
constexpr auto recordText(std::string_view name, std::size_t offset, std::size_t capacity)
{
    static_assert(std::is_same_v<record_detail::PathValue<Path...>, std::string>,
                  "recordText binds a std::string member");
    return record_detail::makeField<Path...>(name, offset, capacity);
}

// True when every field lies inside the record, no two fields share a byte, every text holds 1 to
// 255 characters, every field can move its value and the tally, if the rule needs one, is named.
template <typename Record> constexpr bool fieldsFit(const RecordDescription<Record>& description)
{
    if (description.size == 0 || (description.tallyRule != TallyRule::None && description.tally == nullptr))
        return false;
    const auto& fields = description.fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const RecordField<Record>& a = fields[i];
        if (a.read == nullptr || a.write == nullptr || a.offset + a.width() > description.size)
            return false;
        if (a.kind == FieldKind::ShortString && (a.capacity == 0 || a.capacity > 255))
            return false;
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            const RecordField<Record>& b = fields[j];
            if (a.offset < b.offset + b.width() && b.offset < a.offset + a.width())
                return false;
        }
    }
    return true;
}

// Decodes one record from the first description.size bytes; throws TruncatedRecord when fewer
// bytes are given.
template <typename Record>
Record decodeRecord(const RecordDescription<Record>& description, std::span<const std::uint8_t> bytes)
{
    const RecordReader in(bytes);
    in.byteAt(description.size - 1); // the whole record must be there
    Record record{};
    for (const RecordField<Record>& field : description.fields)
        field.read(in, field, record);
    return record;
}

// Writes every field of the record into `out` (which may hold bytes already: padding and the
// characters after a shorter text are left as they are).
template <typename Record>
void encodeRecordInto(const RecordDescription<Record>& description, const Record& record, RecordWriter& out)
{
    for (const RecordField<Record>& field : description.fields)
        field.write(out, field, record);
}

// The record's bytes; padding and reserved bytes are zero. Texts longer than a field are cut.
template <typename Record>
std::vector<std::uint8_t> encodeRecord(const RecordDescription<Record>& description, const Record& record)
{
    RecordWriter out(description.size);
    encodeRecordInto(description, record, out);
    return out.take();
}

// The bytes of a whole file: the records back to back.
template <typename Record>
std::vector<std::uint8_t> encodeRecords(const RecordDescription<Record>& description,
                                        std::span<const Record> records)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(records.size() * description.size);
    for (const Record& record : records) {
        RecordWriter out(description.size);
        encodeRecordInto(description, record, out);
        bytes.insert(bytes.end(), out.bytes().begin(), out.bytes().end());
    }
    return bytes;
}

// Splits and decodes a whole file; throws FileFormatError when its length is not a whole number
// of records.
template <typename Record>
std::vector<Record> decodeRecords(const RecordDescription<Record>& description,
                                  std::span<const std::uint8_t> bytes, const std::string& pathForMessage = {})
{
    std::vector<Record> records;
    const auto pieces = splitRecords(bytes, description.size, pathForMessage);
    records.reserve(pieces.size());
    for (const auto& piece : pieces)
        records.push_back(decodeRecord(description, piece));
    return records;
}

// Whether stored tallies pass a rule's check (see TallyRule); None always passes, and an empty
// list passes no other rule. fixedTally is used by TallyRule::Fixed only.
inline bool tallyRuleHolds(TallyRule rule, std::span<const std::int32_t> tallies, std::int32_t fixedTally = 0)
{
    switch (rule) {
    case TallyRule::None:
        return true;
    case TallyRule::StoredSum:
        return storedTallyMatches(tallies);
    case TallyRule::PositionSum:
        return !tallies.empty() && positionTallyMatches(tallies.size(), tallies.back());
    case TallyRule::Fixed:
        return !tallies.empty() && tallies.back() == fixedTally;
    }
    return false;
}

// Sets the tallies as writers store them: record k holds k, the last record 1 + ... + (n-1), or
// fixedTally under TallyRule::Fixed. Does nothing for a format without a tally.
template <typename Record>
void setRecordTallies(const RecordDescription<Record>& description, std::span<Record> records)
{
    if (description.tallyRule == TallyRule::None || records.empty())
        return;
    for (std::size_t k = 0; k + 1 < records.size(); ++k)
        records[k].*description.tally = static_cast<std::int32_t>(k + 1);
    records.back().*description.tally = description.tallyRule == TallyRule::Fixed
                                            ? description.fixedTally
                                            : static_cast<std::int32_t>(positionTallySum(records.size()));
}

// The format's tally check over records already decoded.
template <typename Record>
bool recordTalliesMatch(const RecordDescription<Record>& description, std::span<const Record> records)
{
    if (description.tallyRule == TallyRule::None)
        return true;
    std::vector<std::int32_t> tallies;
    tallies.reserve(records.size());
    for (const Record& record : records)
        tallies.push_back(record.*description.tally);
    return tallyRuleHolds(description.tallyRule, tallies, description.fixedTally);
}
