#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QMetaType>
#include <QString>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>

namespace gui::common {

// Alternative 0: nothing set yet.
struct InvalidConfigValue
{
    int32_t value = -1;
    bool operator==(const InvalidConfigValue& other) const { return value == other.value; }
    bool operator!=(const InvalidConfigValue& other) const { return !(*this == other); }
};

// Alternative 5: an on/off switch, zero is off.
struct OnOffSwitch
{
    int32_t value = 0;
    bool operator==(const OnOffSwitch& other) const { return value == other.value; }
    bool operator!=(const OnOffSwitch& other) const { return !(*this == other); }
};

using ConfigVariantBase = std::variant<InvalidConfigValue, bool, float, int64_t, QString, OnOffSwitch,
                                       QList<bool>, QList<float>, QList<int64_t>, QList<QString>>;

// One value of an instrument setting or reading. The alternative's index is part of the
// interface (which()); typed access is std::get / std::get_if.
class ConfigVariant : public ConfigVariantBase
{
public:
    enum Index {
        InvalidIndex = 0,
        BoolIndex = 1,
        FloatIndex = 2,
        Int64Index = 3,
        StringIndex = 4,
        SwitchIndex = 5,
        BoolListIndex = 6,
        FloatListIndex = 7,
        Int64ListIndex = 8,
        StringListIndex = 9,
    };

    ConfigVariant() = default;
    ConfigVariant(InvalidConfigValue v) : ConfigVariantBase(v) {}
    ConfigVariant(bool v) : ConfigVariantBase(v) {}
    ConfigVariant(float v) : ConfigVariantBase(v) {}
    ConfigVariant(int64_t v) : ConfigVariantBase(v) {}
    ConfigVariant(const QString& v) : ConfigVariantBase(v) {}
    ConfigVariant(OnOffSwitch v) : ConfigVariantBase(v) {}
    ConfigVariant(const QList<bool>& v) : ConfigVariantBase(v) {}
    ConfigVariant(const QList<float>& v) : ConfigVariantBase(v) {}
    ConfigVariant(const QList<int64_t>& v) : ConfigVariantBase(v) {}
    ConfigVariant(const QList<QString>& v) : ConfigVariantBase(v) {}
    // Without these, an int or a qint64 would be ambiguous, a double too, and a string literal
    // would silently become a bool.
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    ConfigVariant(T v) : ConfigVariantBase(static_cast<int64_t>(v)) {}
    ConfigVariant(double v) : ConfigVariantBase(narrowToFloat(v)) {}
    ConfigVariant(const char* v) : ConfigVariantBase(QString::fromUtf8(v)) {}

    int which() const { return static_cast<int>(index()); }

    // A double beyond the float range becomes an infinity of its sign (a plain cast is undefined).
    static float narrowToFloat(double v)
    {
        constexpr double largest = std::numeric_limits<float>::max();
        if (v > largest)
            return std::numeric_limits<float>::infinity();
        if (v < -largest)
            return -std::numeric_limits<float>::infinity();
        return static_cast<float>(v);
    }

    const ConfigVariantBase& base() const { return *this; }
    bool operator==(const ConfigVariant& other) const { return base() == other.base(); }
    bool operator!=(const ConfigVariant& other) const { return !(*this == other); }
    // No ordering; declared deleted so that the meta-type system does not try std::variant's.
    bool operator<(const ConfigVariant& other) const = delete;
};

// The values an instrument setting can hold: numbers from `lowest` to `highest`, both included.
struct ConfigRange
{
    double lowest = -std::numeric_limits<double>::infinity();
    double highest = std::numeric_limits<double>::infinity();

    // The value is a finite number within the range, or a list of such numbers; a value that is
    // no number (a text, a switch, a bool) is not judged.
    bool holds(const ConfigVariant& value) const;
};

// The value as an instrument command parameter; throws "print called on an invalid variant!"
// for the invalid marker.
QString printConfigVariant(const ConfigVariant& value);

// Raw bytes made printable for log lines and messages.
QByteArray escapeBytes(const QByteArray& bytes);
QByteArray escapeChar(const QChar& character);

} // namespace gui::common

Q_DECLARE_METATYPE(gui::common::ConfigVariant)
