#pragma once

#include "gui/measurand/src/measurand.h"
#include "gui/model/src/itimestamphandler.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <cstdint>

namespace gui::model {

class ComAdapter;

// An acquisition model: a list of measurands queried on a stream of its own through the
// ComAdapter of the open connection, whose replies come back through processReply.
class IModel : public QObject
{
    Q_OBJECT

public:
    explicit IModel(QSharedPointer<ITimestampHandler> handler);
    ~IModel() override;

    // The timestamp measurands of the first measurand's instrument type go first.
    void setMeasurands(QList<gui::measurand::Measurand> measurands);
    // Without the timestamp measurands.
    QList<gui::measurand::Measurand> measurands() const;
    // What every request asks for: the timestamp measurands, then the model's own.
    const QList<gui::measurand::Measurand>& requestMeasurands() const { return m_measurands; }
    bool isFetching() const { return m_fetching; }

    void setComAdapter(ComAdapter* adapter);
    ComAdapter* comAdapter() const;
    ComAdapter* suspendedComAdapter() const;
    // Gives the model's stream back and parks the adapter; waits until the stream is free
    // (at most the adapter's release time limit, then an error; given up, with
    // gui::common::WaitGivenUp, when the program ends meanwhile).
    void suspendComAdapter();
    void resumeComAdapter();
    // Stops fetching and gives the model's stream back without waiting: what the instrument still
    // sends on it is dropped. The adapter stays; the next request takes a stream again (and waits
    // for this one where there is only one).
    void releaseStream();

    QString actionName() const { return m_actionName; }
    QString actionText() const { return m_actionText; }
    bool blockMode() const { return m_blockMode; }

    virtual void processReply(const QByteArray& reply) = 0;
    virtual void processBlockLine();

signals:
    void dataArrived(int64_t timestamp, QByteArray data);

public slots:
    void sendCopyQuery();
    void startFetching();
    void sendReadQuery();
    void sendFetchQuery();
    void stopFetching(bool forFreezing = false);
    void sendCommand(QByteArray command);

protected:
    ComAdapter* requireComAdapter() const;
    ITimestampHandler& timestampHandler() const { return *m_timestampHandler; }

private:
    QList<gui::measurand::Measurand> m_measurands;
    QPointer<ComAdapter> m_comAdapter;
    QPointer<ComAdapter> m_suspendedAdapter;
    QSharedPointer<ITimestampHandler> m_timestampHandler;
    QString m_actionName;
    QString m_actionText;
    bool m_fetching = false;
    bool m_blockMode = false;
};

using PModel = QSharedPointer<IModel>;

} // namespace gui::model

Q_DECLARE_METATYPE(gui::model::PModel)
