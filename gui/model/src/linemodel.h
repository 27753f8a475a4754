#pragma once

#include "gui/model/src/imodel.h"

namespace gui::model {

// Turns every reply into its timestamp (ms) and the value bytes that follow it.
class LineModel : public IModel
{
    Q_OBJECT

public:
    explicit LineModel(QSharedPointer<ITimestampHandler> handler);

    void processReply(const QByteArray& reply) override;

protected:
    virtual void processValues(int64_t timestamp, const QByteArray& data);
};

} // namespace gui::model
