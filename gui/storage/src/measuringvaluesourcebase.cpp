/*
 * Finds where a measurand's value lies in a record. buildLayout sums the fixed sizes once per
 * measurand set and lists the measurands that must be sized from the record; computeOffsets goes
 * through that list and fills m_deltas. A lookup resolves a request to a slot, a group and a fixed
 * offset, trying the address table, then the query text, then a walk for lists; valueOffset adds
 * the group's delta. Offsets are usable only after computeOffsets has succeeded, and buildLayout
 * makes them invalid again.
 */
#include "gui/storage/src/measuringvaluesourcebase.h"

#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/measurand/src/varlistmeasurandrequestbase.h"

#include <limits>

namespace gui::storage {

using gui::measurand::IMeasurandRequest;
using gui::measurand::ListMeasurandRequest;
using gui::measurand::Measurand;
using gui::measurand::PMeasurandRequest;

namespace {

[[noreturn]] void throwNotPart(const PMeasurandRequest& request)
{
    const QByteArray query = request ? request->queryCommand() : QByteArray();
    THROW_ERROR(QStringLiteral("request '%1' is not part of the measurand set")
                    .arg(QString::fromLatin1(query.constData(), qstrnlen(query.constData(), size_t(query.size())))));
}

} // namespace

MeasuringValueSourceBase::MeasuringValueSourceBase(const QList<Measurand>& measurands)
    : m_measurands(measurands)
{
    buildLayout();
}

MeasuringValueSourceBase::~MeasuringValueSourceBase() = default;

QByteArray MeasuringValueSourceBase::keyOf(const IMeasurandRequest& request)
{
    QByteArray query = request.queryCommand();
    const qsizetype zero = query.indexOf('\0');
    if (zero >= 0)
        query.truncate(zero);
    return query;
}

void MeasuringValueSourceBase::buildLayout()
{
    m_slots.assign(size_t(m_measurands.size()), Slot());
    m_sized.clear();
    m_keys.clear();
    m_parts.clear();
    // m_known still holds the addresses of the requests released here; it is wiped further down,
    // before findKnown is next called.
    m_pinned.clear();
    m_fixedTotal = 0;
    m_offsetsValid = false;

    for (qsizetype i = 0; i < m_measurands.size(); ++i) {
        const Measurand& m = m_measurands.at(i);
        Slot& slot = m_slots[size_t(i)];
        // An offset has a fixed and a per-record share. For 4 fixed bytes, a variable list and 8
        // fixed bytes, fixedOffset is 0, 4, 4 and group is 0, 0, 1. If the list takes 12 bytes in
        // a record, m_deltas becomes 0, 12 and the third value starts at 4 + 12 = 16.
        slot.fixedOffset = m_fixedTotal;
        slot.group = m_sized.size();
        const IMeasurandRequest* request = m.request().data();
        Sized sized;
        sized.index = int(i);
        sized.fixedOffset = m_fixedTotal;
        sized.request = request;
        sized.broken = true;
        if (request) {
            slot.key = keyOf(*request);
            if (!m_keys.contains(slot.key))
                m_keys.insert(slot.key, int(i));
            if (m.dataType() != InvalidDataType)
                slot.elementSize = m.data().dataSize;
            sized.headerSize = request->headerSize();
            sized.elementSize = slot.elementSize;
            sized.broken = slot.elementSize == 0;
            const bool variable = sized.headerSize != 0
                                  || dynamic_cast<const gui::measurand::VarListMeasurandRequestBase*>(request);
            if (!variable && !sized.broken) {
                try {
                    // Multiplied in 64 bits so that a size beyond 32 bits is noticed. Such a size,
                    // or an ErrorMessage from valueCount, does not end the build: the measurand
                    // joins the per-record list as broken, and computeOffsets asks its byteSize.
                    const uint64_t size = uint64_t(slot.elementSize) * request->valueCount(nullptr);
                    if (size <= std::numeric_limits<uint32_t>::max()) {
                        m_fixedTotal += size_t(size);
                        continue;
                    }
                } catch (const base::ErrorMessage&) {
                }
                sized.broken = true;
            }
        }
        m_sized.push_back(sized);
    }
    m_deltas.assign(m_sized.size() + 1, 0);
    m_scratch.assign(m_sized.size() + 1, 0);

    // Room for the own requests and as many others, at most half full.
    size_t capacity = 16;
    // The shift leaves as many top bits of the 64-bit hash as the capacity needs: 16 entries go
    // with 60, and each doubling takes one off. Ten measurands ask for at least 44 entries, which
    // gives 64 and a shift of 58.
    m_knownShift = 60;
    while (capacity < 4 * (size_t(m_measurands.size()) + 1)) {
        capacity *= 2;
        --m_knownShift;
    }
    m_known.assign(capacity, Known());
    m_knownCount = 0;
    for (qsizetype i = 0; i < m_measurands.size(); ++i) {
        const IMeasurandRequest* request = m_measurands.at(i).request().data();
        // A measurand whose query text occurred earlier gets the first one's slot, the same answer
        // a lookup by text gives.
        if (request && !findKnown(request))
            addKnown(request, resolvedSlot(m_keys.value(m_slots[size_t(i)].key), 0));
    }
}

// Linear probing from the hashed address. The loop ends because a table at most half full has an
// empty entry. A null request would match that empty entry, so callers test for null first.
inline const MeasuringValueSourceBase::Resolved* MeasuringValueSourceBase::findKnown(const IMeasurandRequest* request) const
{
    const size_t mask = m_known.size() - 1;
    size_t i = size_t((uint64_t(reinterpret_cast<uintptr_t>(request)) * 0x9E3779B97F4A7C15ull) >> m_knownShift);
    for (;; i = (i + 1) & mask) {
        const Known& known = m_known[i];
        if (known.request == request)
            return &known.resolved;
        if (!known.request)
            return nullptr;
    }
}

void MeasuringValueSourceBase::addKnown(const IMeasurandRequest* request, const Resolved& resolved) const
{
    const size_t mask = m_known.size() - 1;
    size_t i = size_t((uint64_t(reinterpret_cast<uintptr_t>(request)) * 0x9E3779B97F4A7C15ull) >> m_knownShift);
    while (m_known[i].request)
        i = (i + 1) & mask;
    m_known[i] = Known{request, resolved};
    ++m_knownCount;
}

size_t MeasuringValueSourceBase::sizeOf(const Sized& sized, const char* data, size_t size, size_t offset) const
{
    const Measurand& m = m_measurands.at(sized.index);
    if (!data)
        return m.byteSize(nullptr);
    if (offset > size)
        THROW_ERROR(QStringLiteral("value record too short: %1 bytes, measurand '%2' starts at byte %3")
                        .arg(size)
                        .arg(m.symbol())
                        .arg(offset));
    return m.byteSize(data + offset, size - offset);
}

void MeasuringValueSourceBase::computeOffsets(const char* data, size_t size)
{
    m_scratch[0] = 0;
    for (size_t g = 0; g < m_sized.size(); ++g) {
        const Sized& sized = m_sized[g];
        const size_t offset = sized.fixedOffset + m_scratch[g];
        // offset <= size is tested first because size - offset would wrap otherwise, and the
        // header must fit before valueCount looks at the record.
        if (data && !sized.broken && offset <= size && size - offset >= sized.headerSize) {
            const size_t bytes =
                size_t(sized.elementSize) * sized.request->valueCount(data + offset) + sized.headerSize;
            if (bytes <= size - offset) {
                m_scratch[g + 1] = m_scratch[g] + bytes;
                continue;
            }
        }
        // Without a record, or when it does not fit: the measurand's own sizing names the fault.
        m_scratch[g + 1] = m_scratch[g] + sizeOf(sized, data, size, offset);
    }
    // The loop only checks the measurands sized per record; this catches a record that ends inside
    // the fixed values behind them. With 12 fixed bytes and a 12-byte list, 20 bytes are refused
    // because 24 are needed.
    const size_t total = m_fixedTotal + m_scratch[m_sized.size()];
    if (data && total > size)
        THROW_ERROR(QStringLiteral("value record too short: %1 bytes, the measurand set needs %2").arg(size).arg(total));
    // Swapped only after the checks above, which keeps the old offsets intact when one of them
    // throws.
    m_deltas.swap(m_scratch);
    m_offsetsValid = true;
}

QList<Measurand> MeasuringValueSourceBase::measurands() const
{
    return m_measurands;
}

MeasuringValueSourceBase::Resolved MeasuringValueSourceBase::resolvedSlot(int slot, size_t delta) const
{
    const Slot& s = m_slots[size_t(slot)];
    return Resolved{slot, s.group, s.fixedOffset + delta};
}

inline bool MeasuringValueSourceBase::resolve(const PMeasurandRequest& request, Resolved& out) const
{
    if (request) {
        if (const Resolved* known = findKnown(request.data())) {
            out = *known;
            return true;
        }
    }
    return resolveUnknown(request, out);
}

// Const, yet it writes to m_known, m_pinned and m_parts, so threads looking up requests in one
// source must take turns.
Q_NEVER_INLINE bool MeasuringValueSourceBase::resolveUnknown(const PMeasurandRequest& request, Resolved& out) const
{
    if (!request || !resolveByText(request, out))
        return false;
    // Of 16 entries the eighth is still taken and a ninth is not; a request turned away is
    // resolved by text each time. Entry and pin belong together, since the address of a freed
    // request could come back as a different request.
    if (2 * (m_knownCount + 1) <= m_known.size()) {
        m_pinned.push_back(request);
        addKnown(request.data(), out);
    }
    return true;
}

bool MeasuringValueSourceBase::resolveByText(const PMeasurandRequest& request, Resolved& out) const
{
    const QByteArray key = keyOf(*request);
    const auto exact = m_keys.constFind(key);
    if (exact != m_keys.constEnd()) {
        out = resolvedSlot(exact.value(), 0);
        return true;
    }
    const auto part = m_parts.constFind(key);
    if (part != m_parts.constEnd()) {
        out = part.value();
        return true;
    }
    // Only list requests, fixed or variable, equal requests of another query text: a search for
    // any other would cost a pass over every measurand, and a recording may hold 100,000.
    if (!dynamic_cast<const ListMeasurandRequest*>(request.data())
        && !dynamic_cast<const gui::measurand::VarListMeasurandRequestBase*>(request.data()))
        return false;
    for (qsizetype i = 0; i < m_measurands.size(); ++i) {
        const IMeasurandRequest* candidate = m_measurands.at(i).request().data();
        if (!candidate || !candidate->equals(*request))
            continue;
        size_t delta = 0;
        const auto* whole = dynamic_cast<const ListMeasurandRequest*>(candidate);
        const auto* piece = dynamic_cast<const ListMeasurandRequest*>(request.data());
        // A part starting at element 3 of a list that starts at 0, with 4-byte elements, gets a
        // delta of 3 * 4 = 12. A match where either side is not a ListMeasurandRequest keeps 0,
        // the start of the whole value.
        if (whole && piece && piece->listMin() >= whole->listMin())
            delta = size_t(piece->listMin() - whole->listMin()) * m_slots[size_t(i)].elementSize;
        out = resolvedSlot(int(i), delta);
        // Only matches are remembered; a list request that equals nothing walks the set again next
        // time.
        m_parts.insert(key, out);
        return true;
    }
    return false;
}

inline MeasuringValueSourceBase::Resolved MeasuringValueSourceBase::resolveOrThrow(const PMeasurandRequest& request) const
{
    Resolved found;
    if (!resolve(request, found))
        throwNotPart(request);
    return found;
}

const Measurand& MeasuringValueSourceBase::measurand(const PMeasurandRequest& request) const
{
    return m_measurands.at(resolveOrThrow(request).slot);
}

bool MeasuringValueSourceBase::contains(const PMeasurandRequest& request) const
{
    Resolved found;
    return resolve(request, found);
}

void MeasuringValueSourceBase::updateOffsets()
{
    computeOffsets(nullptr, 0);
}

size_t MeasuringValueSourceBase::valueOffset(const PMeasurandRequest& request) const
{
    const Resolved found = resolveOrThrow(request);
    if (!m_offsetsValid)
        THROW_ERROR("offsets of the measurand set have not been computed");
    return found.fixedOffset + m_deltas[found.group];
}

void MeasuringValueSourceBase::setMeasurands(const QList<Measurand>& measurands)
{
    // isSharedWith compares storage, not content: an unmodified list obtained from measurands()
    // skips the rebuild, while an equal list built separately does not.
    if (!m_measurands.isSharedWith(measurands)) {
        m_measurands = measurands;
        buildLayout();
    }
    updateOffsets();
}

} // namespace gui::storage
