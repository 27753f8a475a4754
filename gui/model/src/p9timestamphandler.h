#pragma once

#include "gui/model/src/itimestamphandler.h"

namespace gui::model {

// The P9 generation: "tsus", the µs counter.
class P9TimestampHandler : public ITimestampHandler
{
public:
    explicit P9TimestampHandler(gui::measurand::IMeasurandValidator* validator);

    int64_t timestampFromBinary(QByteArray& record) override;
    int64_t timestampFromText(QByteArray& reply) override;
    void addTimestampMeasurands() override;
};

} // namespace gui::model
