#pragma once

#include "gui/storage/src/imeasuringvaluesource.h"

#include <QHash>
#include <vector>

namespace gui::storage {

// Holds the measurand set and where each measurand's value lies in a record. The layout
// (keys, fixed sizes) is worked out once per measurand set; a record only adds the sizes of
// its variable-length lists. Lookups allocate nothing: a request is found by its object, then
// by its query text; only part of a list walks the set, once per query text.
class MeasuringValueSourceBase : public IMeasuringValueSource
{
public:
    explicit MeasuringValueSourceBase(const QList<gui::measurand::Measurand>& measurands);
    ~MeasuringValueSourceBase() override;

    QList<gui::measurand::Measurand> measurands() const override;
    // Where query texts repeat in the set, the first measurand of that text is the one read.
    const gui::measurand::Measurand& measurand(const gui::measurand::PMeasurandRequest& request) const override;
    bool contains(const gui::measurand::PMeasurandRequest& request) const override;
    // Offsets of a set without variable-length lists; fails for one with them.
    void updateOffsets() override;
    size_t valueOffset(const gui::measurand::PMeasurandRequest& request) const override;

    // Rebuilds the offsets even when the list is the one held.
    void setMeasurands(const QList<gui::measurand::Measurand>& measurands);

protected:
    // Offsets for the record of `size` bytes at `data` (null: without a record, which only
    // sets without variable-length lists allow). Throws when a measurand cannot be sized or
    // the record is too short; the offsets in use are then unchanged.
    void computeOffsets(const char* data, size_t size);
    void invalidateOffsets() { m_offsetsValid = false; }

private:
    struct Slot
    {
        QByteArray key;            // query text up to the first zero byte
        size_t fixedOffset = 0;    // sum of the fixed sizes in front of it
        size_t group = 0;          // number of measurands sized per record in front of it
        uint32_t elementSize = 0;  // 0 for an invalid data type
    };
    // A measurand sized per record.
    struct Sized
    {
        int index = 0;
        size_t fixedOffset = 0;
        const gui::measurand::IMeasurandRequest* request = nullptr;
        uint32_t headerSize = 0;
        uint32_t elementSize = 0;
        bool broken = false;  // cannot be sized at all; its own byteSize says why
    };
    struct Resolved
    {
        int slot = -1;
        size_t group = 0;
        size_t fixedOffset = 0;  // the slot's, plus the step into a list measurand for part of it
    };
    struct Known
    {
        const gui::measurand::IMeasurandRequest* request = nullptr;
        Resolved resolved;
    };

    static QByteArray keyOf(const gui::measurand::IMeasurandRequest& request);
    void buildLayout();
    size_t sizeOf(const Sized& sized, const char* data, size_t size, size_t offset) const;
    const Resolved* findKnown(const gui::measurand::IMeasurandRequest* request) const;
    void addKnown(const gui::measurand::IMeasurandRequest* request, const Resolved& resolved) const;
    Resolved resolvedSlot(int slot, size_t delta) const;
    bool resolve(const gui::measurand::PMeasurandRequest& request, Resolved& out) const;
    bool resolveUnknown(const gui::measurand::PMeasurandRequest& request, Resolved& out) const;
    bool resolveByText(const gui::measurand::PMeasurandRequest& request, Resolved& out) const;
    Resolved resolveOrThrow(const gui::measurand::PMeasurandRequest& request) const;

    QList<gui::measurand::Measurand> m_measurands;
    std::vector<Slot> m_slots;
    std::vector<Sized> m_sized;
    size_t m_fixedTotal = 0;
    QHash<QByteArray, int> m_keys;                 // query text -> first measurand of that text
    mutable QHash<QByteArray, Resolved> m_parts;   // matches found by walking the set
    // Request objects already resolved, by address: the set's own requests, and other requests
    // kept alive here so that their address cannot be reused. Open addressing, at most half full.
    mutable std::vector<Known> m_known;
    mutable std::vector<gui::measurand::PMeasurandRequest> m_pinned;
    mutable size_t m_knownCount = 0;
    int m_knownShift = 64;
    std::vector<size_t> m_deltas;                  // per group: bytes sized per record in front
    std::vector<size_t> m_scratch;
    bool m_offsetsValid = false;
};

} // namespace gui::storage
