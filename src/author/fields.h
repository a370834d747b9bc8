// Every field of the show image by name, with its place and element type, so that manifests can
// set any of them and `unpack` can write back whatever differs from the stored values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace marquee {

enum class FieldType : std::uint8_t { u8, s8, u16, s16 };

enum class FieldKind : std::uint8_t { unused, buffer, table, setting, state, content };

constexpr long typeMinValue(FieldType type) {
    return type == FieldType::s8 ? -128 : type == FieldType::s16 ? -32768 : 0;
}
constexpr long typeMaxValue(FieldType type) {
    return type == FieldType::u8    ? 255
           : type == FieldType::s8  ? 127
           : type == FieldType::u16 ? 65535
                                    : 32767;
}

struct FieldInfo {
    std::string_view name;
    std::size_t offset;
    std::size_t count;  // elements; 1 for a scalar
    FieldType type;
    FieldKind kind;
    bool array;  // written as a TOML array even when it has one element
    // The valid values of every element; the whole range of the type when the field has none
    // of its own (or when rules that tie it to other fields say what is valid).
    long validMin;
    long validMax;
    std::string_view meaning;

    constexpr std::size_t elementBytes() const {
        return type == FieldType::u16 || type == FieldType::s16 ? 2 : 1;
    }
    constexpr std::size_t bytes() const { return count * elementBytes(); }
    constexpr long minValue() const { return typeMinValue(type); }
    constexpr long maxValue() const { return typeMaxValue(type); }
    constexpr bool hasRange() const { return validMin > minValue() || validMax < maxValue(); }
};

// The fields in layout order; together they cover every byte of the image exactly once.
std::span<const FieldInfo> showFields();
const FieldInfo* findField(std::string_view name);

// Reads element i of a field; writes one (the value must lie in the type's range).
long readField(const std::uint8_t* image, const FieldInfo& f, std::size_t i);
void writeField(std::uint8_t* image, const FieldInfo& f, std::size_t i, long value);

}  // namespace marquee
