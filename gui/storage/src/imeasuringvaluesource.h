#pragma once

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvodatatypes.h"
#include "gui/measurand/src/imeasurandrequest.h"
#include "gui/measurand/src/measurand.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gui::storage {

namespace detail {

// What a typed read expects the element width and kind to be.
enum class StoredKind { Float32, Integer64 };

template <typename T>
struct StoredType;

template <>
struct StoredType<float>
{
    static constexpr StoredKind kind = StoredKind::Float32;
};

template <>
struct StoredType<int64_t>
{
    static constexpr StoredKind kind = StoredKind::Integer64;
};

// Throws when `dataType` does not hold elements of `kind`.
void checkStoredType(TarvoDataType dataType, StoredKind kind);

} // namespace detail

// A sequence of timestamped value records of one ordered measurand set. Writers append with
// appendValues; readers address values by request and record index (0 is the oldest record).
// Addresses handed out point into the source's storage and stay valid until the next store.
class IMeasuringValueSource : public QObject
{
    Q_OBJECT

public:
    IMeasuringValueSource();
    ~IMeasuringValueSource() override;

    virtual QList<gui::measurand::Measurand> measurands() const = 0;
    virtual size_t valueCount() const = 0;
    virtual int64_t lastTimestamp() const = 0;
    virtual int64_t timestamp(size_t valueIndex) const = 0;
    virtual const int64_t* lastTimestampPtr() const = 0;
    virtual const int64_t* timestampPtr(size_t valueIndex) const = 0;
    virtual const char* lastRawValue(const gui::measurand::PMeasurandRequest& request) const = 0;
    virtual const char* rawValue(const gui::measurand::PMeasurandRequest& request, size_t valueIndex) const = 0;
    virtual QList<const void*> lastValuePointers(const gui::measurand::PMeasurandRequest& request) const;
    // One address per element of the request's value; for part of a list, the part's elements.
    virtual QList<const void*> valuePointers(const gui::measurand::PMeasurandRequest& request,
                                             size_t valueIndex) const;
    // The address of one element of those, without a list of them all. Throws "list index %1
    // out of range: the value holds %2 elements".
    const void* valuePointer(const gui::measurand::PMeasurandRequest& request, size_t valueIndex, uint element) const;
    virtual const gui::measurand::Measurand& measurand(const gui::measurand::PMeasurandRequest& request) const = 0;
    virtual QByteArray rawRecord(size_t valueIndex) const = 0;
    virtual bool contains(const gui::measurand::PMeasurandRequest& request) const = 0;
    virtual void storeValues(int64_t timestamp, const void* data, size_t size) = 0;
    virtual void updateOffsets() = 0;
    virtual size_t valueOffset(const gui::measurand::PMeasurandRequest& request) const = 0;

    // Throws unless the request's measurand stores elements of type T (float: "f32";
    // int64_t: "bool", "i64", "ts64").
    template <typename T>
    void checkMeasurandType(const gui::measurand::PMeasurandRequest& request) const
    {
        detail::checkStoredType(measurand(request).dataType(), detail::StoredType<T>::kind);
    }

    // The elements of the request's value in the newest record.
    template <typename T>
    QList<T> lastValues(const gui::measurand::PMeasurandRequest& request) const
    {
        const size_t count = valueCount();
        if (count == 0)
            THROW_ERROR("current values list empty!");
        checkMeasurandType<T>(request);
        const char* p = rawValue(request, count - 1);
        const char* first = p + request->headerSize();
        const uint32_t n = request->valueCount(p);
        QList<T> values;
        values.resize(qsizetype(n));
        if (n > 0)
            std::memcpy(values.data(), first, size_t(n) * sizeof(T));
        return values;
    }

private:
    // The elements of the request's value in a record: where the first lies, how many there
    // are, how far apart.
    struct Elements
    {
        const char* first;
        uint32_t count;
        size_t step;
    };
    Elements elementsOf(const gui::measurand::PMeasurandRequest& request, size_t valueIndex) const;

public slots:
    // By reference: a direct connection then hands the record over without touching its
    // reference count. Connects as appendValues(int64_t,QByteArray).
    void appendValues(int64_t timestamp, const QByteArray& data);
    void appendValues(int64_t timestamp, const void* bufPtr, size_t bufSize);

signals:
    void newValues(const gui::storage::IMeasuringValueSource& valueSource, size_t valueIndex);
};

} // namespace gui::storage
