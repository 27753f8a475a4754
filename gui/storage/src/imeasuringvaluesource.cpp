/*
 * Implements the parts of the value source interface that do not depend on how records are kept.
 * Reading goes through elementsOf, which turns a request and a record index into a first address,
 * a count and a step; valuePointers walks that range and valuePointer indexes it. Both hand out
 * addresses derived from rawValue and copy no elements. Writing goes through appendValues, which
 * calls storeValues and then announces the record. checkStoredType guards typed reads against
 * elements of another width or kind.
 */
#include "gui/storage/src/imeasuringvaluesource.h"

#include "gui/measurand/src/listmeasurandrequest.h"

#include <QMetaType>

namespace gui::storage {

using gui::measurand::Measurand;
using gui::measurand::PMeasurandRequest;

namespace detail {

void checkStoredType(TarvoDataType dataType, StoredKind kind)
{
    // The types in the long group are known but have no typed read, so they end in the
    // incompatibility error below; a value without a case gets its own error. Float64 is therefore
    // refused even when a float is asked for.
    bool matches = false;
    switch (dataType) {
    case Float32DataType:
        matches = kind == StoredKind::Float32;
        break;
    case BoolDataType:
    case Int64DataType:
    case Timestamp64DataType:
        matches = kind == StoredKind::Integer64;
        break;
    case Float64DataType:
    case Int16DataType:
    case Int32DataType:
    case UInt16DataType:
    case UInt32DataType:
    case UInt64DataType:
    case CharDataType:
        break;
    default:
        THROW_ERROR(QStringLiteral("invalid datatype %1").arg(static_cast<int>(dataType)));
    }
    if (matches)
        return;
    const QMetaType given = kind == StoredKind::Float32 ? QMetaType::fromType<float>() : QMetaType(QMetaType::LongLong);
    THROW_ERROR(QStringLiteral("measurand types not compatible: %1 given but measurand has type %2!")
                    .arg(QString::fromLatin1(given.name()), TarvoDataTypeSerializer(dataType).toString()));
}

} // namespace detail

IMeasuringValueSource::IMeasuringValueSource()
    : QObject(nullptr)
{
}

IMeasuringValueSource::~IMeasuringValueSource() = default;

QList<const void*> IMeasuringValueSource::lastValuePointers(const PMeasurandRequest& request) const
{
    return valuePointers(request, valueCount() - 1);
}

IMeasuringValueSource::Elements IMeasuringValueSource::elementsOf(const PMeasurandRequest& request, size_t valueIndex) const
{
    const Measurand& m = measurand(request);
    const char* p = rawValue(request, valueIndex);
    const gui::measurand::IMeasurandRequest& own = *m.request();
    uint32_t header = own.headerSize();
    uint32_t count = 0;
    // A request for part of a list measurand: p is the part's first element, and the part
    // has its own element count.
    const auto* part = dynamic_cast<const gui::measurand::ListMeasurandRequest*>(request.data());
    // Another object with the same query text still means the whole value, so header and count
    // then come from the measurand. With a header of 4 bytes the first element lies at p + 4; for
    // a part it lies at p itself.
    if (part && request.data() != &own && part->queryCommand() != own.queryCommand()) {
        header = 0;
        count = part->valueCount(p);
    } else {
        count = m.valueCount(p);
    }
    return Elements{p + header, count, m.data().elementSize()};
}

QList<const void*> IMeasuringValueSource::valuePointers(const PMeasurandRequest& request, size_t valueIndex) const
{
    const Elements elements = elementsOf(request, valueIndex);
    QList<const void*> pointers;
    if (elements.count == 0)
        return pointers;
    pointers.reserve(qsizetype(elements.count));
    const char* element = elements.first;
    for (uint32_t i = 0; i < elements.count; ++i, element += elements.step)
        pointers.append(element);
    return pointers;
}

const void* IMeasuringValueSource::valuePointer(const PMeasurandRequest& request, size_t valueIndex, uint element) const
{
    const Elements elements = elementsOf(request, valueIndex);
    if (element >= elements.count)
        THROW_ERROR(QStringLiteral("list index %1 out of range: the value holds %2 elements").arg(element).arg(elements.count));
    return elements.first + size_t(element) * elements.step;
}

void IMeasuringValueSource::appendValues(int64_t timestamp, const QByteArray& data)
{
    // Storing comes first so that a slot reading the source finds the record in place and
    // valueCount() - 1 names it. If storeValues throws, no signal is sent.
    storeValues(timestamp, data.constData(), size_t(data.size()));
    emit newValues(*this, valueCount() - 1);
}

void IMeasuringValueSource::appendValues(int64_t timestamp, const void* bufPtr, size_t bufSize)
{
    storeValues(timestamp, bufPtr, bufSize);
    emit newValues(*this, valueCount() - 1);
}

} // namespace gui::storage
