/*
 * Joins a request with its facts and uses the two to build commands, size records and decode raw
 * replies into ConfigVariant values. Decoding takes the header size and element count from the
 * request and the data type from m_data, checks the length, then reads one value or a list. XML
 * holds just the instrument type and the request; loading creates the request through a factory
 * and fetches its facts from the symbol table kept for that type. A default-constructed measurand
 * has no request, and checkedRequest() throws for it.
 */
#include "gui/measurand/src/measurand.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tpolymorphfactory.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/fakemeasurandrequest.h"
#include "gui/measurand/src/groupmeasurandrequest.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"

#include <QMutex>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace gui::measurand {

using gui::common::ConfigVariant;

namespace {

// Width of one element; the failures are those of a value conversion.
int elementWidth(TarvoDataType type)
{
    // There is no default label: a value not listed falls out of the switch to the throw at the
    // end. A bool takes 8 bytes, like the 64-bit types.
    switch (type) {
    case InvalidDataType:
        THROW_ERROR("invalid datatype in variant conversion");
    case BoolDataType:
    case Float64DataType:
    case Int64DataType:
    case UInt64DataType:
    case Timestamp64DataType:
        return 8;
    case Float32DataType:
    case Int32DataType:
    case UInt32DataType:
        return 4;
    case Int16DataType:
    case UInt16DataType:
        return 2;
    case CharDataType:
        return 1;
    }
    THROW_ERROR(QStringLiteral("unknown format '%1' in config-variant conversion").arg(static_cast<int>(type)));
}

template <typename T>
T readRaw(const char* p)
{
    T value;
    // Copied because p may be unaligned, for example behind a header of odd length, where reading
    // through a cast pointer would be undefined. Bytes are taken in the host's order.
    std::memcpy(&value, p, sizeof value);
    return value;
}

bool readBool(const char* p)
{
    // Looks at all 8 bytes, so an integer 1 and a double 1.0 are both true whatever the byte
    // order.
    for (int i = 0; i < 8; ++i) {
        if (p[i] != 0)
            return true;
    }
    return false;
}

float readFloat(const char* p, TarvoDataType type)
{
    // The type must be one of the two float types, since anything but Float32DataType is read as 8
    // bytes. A double is narrowed to float, the type valuesEqual() compares with a tolerance.
    return type == Float32DataType ? readRaw<float>(p) : static_cast<float>(readRaw<double>(p));
}

int64_t readInteger(const char* p, TarvoDataType type)
{
    // The type decides the sign when widening: the bytes FF FF give -1 as Int16DataType and 65535
    // as UInt16DataType.
    switch (type) {
    case Int16DataType:
        return readRaw<int16_t>(p);
    case Int32DataType:
        return readRaw<int32_t>(p);
    case UInt16DataType:
        return readRaw<uint16_t>(p);
    case UInt32DataType:
        return readRaw<uint32_t>(p);
    case UInt64DataType:
        return static_cast<int64_t>(readRaw<uint64_t>(p));
    case CharDataType:
        // int8_t rather than char, whose sign depends on the platform.
        return readRaw<int8_t>(p);
    default:
        return readRaw<int64_t>(p);
    }
}

ConfigVariant decodeOne(const char* p, TarvoDataType type)
{
    switch (type) {
    case BoolDataType:
        return ConfigVariant(readBool(p));
    case Float32DataType:
    case Float64DataType:
        return ConfigVariant(readFloat(p, type));
    // A lone char becomes a number here; texts come from decodeList().
    default:
        return ConfigVariant(readInteger(p, type));
    }
}

ConfigVariant decodeList(const char* p, uint32_t count, TarvoDataType type, int width)
{
    switch (type) {
    case BoolDataType: {
        QList<bool> list;
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            list.append(readBool(p + size_t(i) * width));
        return ConfigVariant(list);
    }
    case Float32DataType:
    case Float64DataType: {
        QList<float> list;
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            list.append(readFloat(p + size_t(i) * width, type));
        return ConfigVariant(list);
    }
    // Six bytes holding hello and its zero give 5 characters. A count of 0 is caught first,
    // because a length of -1 would make fromUtf8() search for a zero byte beyond the data.
    case CharDataType:
        // A zero-terminated text; the terminator is dropped.
        return ConfigVariant(count < 1 ? QString() : QString::fromUtf8(p, qsizetype(count) - 1));
    default: {
        QList<int64_t> list;
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            list.append(readInteger(p + size_t(i) * width, type));
        return ConfigVariant(list);
    }
    }
}

using RequestFactory = gui::common::TPolymorphFactory<IMeasurandRequest>;

template <typename T>
IMeasurandRequest* createRequest()
{
    return new T();
}

const RequestFactory& requestFactory()
{
    static const RequestFactory factory = [] {
        RequestFactory f;
        // Each name here equals its class's tagName(), which serialize() uses for the child
        // element; the two must stay the same or a saved request cannot be loaded.
        f.registerType(QStringLiteral("channelMeasurandRequest"), &createRequest<ChannelMeasurandRequest>);
        f.registerType(QStringLiteral("groupMeasurandRequest"), &createRequest<GroupMeasurandRequest>);
        f.registerType(QStringLiteral("listMeasurandRequest"), &createRequest<ListMeasurandRequest>);
        f.registerType(QStringLiteral("fakeMeasurandRequest"), &createRequest<FakeMeasurandRequest>);
        return f;
    }();
    return factory;
}

// The symbol table of an instrument type, built once for every measurand read: a recording's
// header holds one measurand per column, and may hold a hundred thousand columns. Tables are only
// read once built.
IMeasurandValidator& sharedValidator(gui::common::TarvoType type)
{
    static QMutex mutex;
    static std::map<int, std::unique_ptr<IMeasurandValidator>> validators;
    const QMutexLocker lock(&mutex);
    // The [] operator adds a null entry for a new type. If create() throws, the entry stays null
    // and the next call tries again.
    std::unique_ptr<IMeasurandValidator>& validator = validators[int(type)];
    if (!validator)
        validator.reset(MeasurandValidatorFactory::create(type));
    // The reference stays valid after the lock is released, as nothing erases or replaces a table
    // once it is built.
    return *validator;
}

} // namespace

Measurand::Measurand() = default;

Measurand::Measurand(PMeasurandRequest request, const MeasurandData& data)
    : m_request(std::move(request))
    , m_data(data)
{
}

Measurand::~Measurand() = default;

const IMeasurandRequest& Measurand::checkedRequest() const
{
    if (!m_request)
        THROW_ERROR("measurand holds no request");
    return *m_request;
}

bool Measurand::operator==(const Measurand& other) const
{
    // The identity test comes first, so a measurand without a request equals itself instead of
    // throwing. The facts are not compared.
    return this == &other || checkedRequest().queryCommand() == other.checkedRequest().queryCommand();
}

bool Measurand::operator<(const Measurand& other) const
{
    return this != &other && checkedRequest().queryCommand() < other.checkedRequest().queryCommand();
}

QByteArray Measurand::queryCommand() const
{
    return checkedRequest().queryCommand();
}

QString Measurand::symbol() const
{
    return checkedRequest().symbol();
}

QByteArray Measurand::setCommand(const ConfigVariant& value) const
{
    const IMeasurandRequest& request = checkedRequest();
    if (!isWritable())
        THROW_ERROR(QStringLiteral("trying to set value for read-only measurand '%1'").arg(request.symbol()));
    return request.setCommand(value);
}

uint32_t Measurand::valueCount(const char* data) const
{
    return checkedRequest().valueCount(data);
}

uint32_t Measurand::byteSize(const char* data) const
{
    const uint32_t elementSize = m_data.elementSize();
    const IMeasurandRequest& request = checkedRequest();
    // Computed in 64 bits: 1073741824 elements of 4 bytes make 4294967296, which 32 bits would
    // wrap to 0.
    const uint64_t size = uint64_t(elementSize) * request.valueCount(data) + request.headerSize();
    if (size > std::numeric_limits<uint32_t>::max())
        THROW_ERROR(QStringLiteral("measurand '%1' is too large: %2 bytes").arg(request.symbol()).arg(size));
    return static_cast<uint32_t>(size);
}

uint32_t Measurand::byteSize(const char* data, size_t available) const
{
    const uint32_t elementSize = m_data.elementSize();
    const IMeasurandRequest& request = checkedRequest();
    // Checked before valueCount(), which may read the count from the header bytes.
    if (available < request.headerSize())
        THROW_ERROR(QStringLiteral("measurand '%1' needs %2 header bytes but the record holds only %3")
                        .arg(request.symbol())
                        .arg(request.headerSize())
                        .arg(available));
    const uint64_t size = uint64_t(elementSize) * request.valueCount(data) + request.headerSize();
    if (size > available)
        THROW_ERROR(QStringLiteral("measurand '%1' needs %2 bytes but the record holds only %3")
                        .arg(request.symbol())
                        .arg(size)
                        .arg(available));
    return static_cast<uint32_t>(size);
}

ConfigVariant Measurand::decodeValue(const QByteArray& raw) const
{
    const IMeasurandRequest& request = checkedRequest();
    const int width = elementWidth(m_data.dataType);
    const uint32_t header = request.headerSize();
    const size_t available = size_t(raw.size());
    auto throwShort = [&](uint64_t needed) {
        THROW_ERROR(QStringLiteral("reply of measurand '%1' is too short: %2 bytes, %3 needed")
                        .arg(request.symbol())
                        .arg(available)
                        .arg(needed));
    };
    if (available < header)
        throwShort(header);
    const char* data = raw.constData();
    const uint32_t count = request.valueCount(data);
    // With a header even one element is decoded as a list. Without one, a count of 0 or 1 gives a
    // plain value and still needs the full width.
    if (count < 2 && header == 0) {
        if (available < size_t(width))
            throwShort(uint64_t(width));
        return decodeOne(data, m_data.dataType);
    }
    // Elements 0:13 as Float32DataType without a header need 14 * 4 = 56 bytes. A longer reply is
    // accepted and its tail ignored.
    const uint64_t needed = uint64_t(header) + uint64_t(count) * uint64_t(width);
    if (available < needed)
        throwShort(needed);
    return decodeList(data + header, count, m_data.dataType, width);
}

bool Measurand::matchesValue(const ConfigVariant& expected, const QByteArray& raw) const
{
    const ConfigVariant decoded = decodeValue(raw);
    return m_request->valuesEqual(expected, decoded);
}

QString Measurand::tagName() const
{
    return QStringLiteral("measurand");
}

void Measurand::serialize(QDomElement& element) const
{
    const IMeasurandRequest& request = checkedRequest();
    // Of the facts only the instrument type is written; deserialize() looks up the rest.
    element.setAttribute(QStringLiteral("tarvotype"), gui::common::tarvoTypeToString(m_data.tarvoType));
    QDomElement child = element.ownerDocument().createElement(request.tagName());
    request.serializeChecked(child);
    element.appendChild(child);
}

void Measurand::deserialize(const QDomElement& element)
{
    m_data.tarvoType = gui::common::tarvoTypeFromString(element.attribute(QStringLiteral("tarvotype")));
    const QDomElement child = element.firstChildElement();
    // The shared pointer owns the new request at once, so it is freed if the lookup below throws.
    const PMeasurandRequest request(requestFactory().create(child));
    // The type read above picks the table, so it must be parsed first. A symbol the table does not
    // hold makes this throw.
    const Measurand made = sharedValidator(m_data.tarvoType).createMeasurand(request);
    m_request = made.m_request;
    m_data = made.m_data;
}

} // namespace gui::measurand
