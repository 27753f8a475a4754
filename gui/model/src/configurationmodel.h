#pragma once

#include "gui/common/src/configvariant.h"
#include "gui/model/src/linemodel.h"

#include <QList>
#include <QString>

namespace gui::model {

// Writes settings to the writable measurands, reads every measurand back and checks the
// written ones (configure); keeps the current values (save) and writes them back (restore).
// Each operation ends with its completion signal; a failed one emits configFailed first, and
// lastConfigFailed() tells the two apart afterwards.
class ConfigurationModel : public LineModel
{
    Q_OBJECT

public:
    enum Mode {
        Idle = 0,
        Configuring = 1,
        Saving = 2,
        Restoring = 3,
    };

    explicit ConfigurationModel(QSharedPointer<ITimestampHandler> handler);
    ~ConfigurationModel() override;

    void setConfigValues(const QList<gui::common::ConfigVariant>& configValues);
    // Gives up the operation under way, if any: no completion signal comes for it. The stream
    // goes back at once (releaseStream), so that a late reply cannot be taken for the next
    // operation's.
    void abandonOperation();
    const QList<gui::common::ConfigVariant>& configValues() const { return m_configValues; }
    const QList<gui::common::ConfigVariant>& savedValues() const { return m_savedValues; }
    // The record (without its timestamp) that the saved values were read from; empty before a save.
    const QByteArray& savedRecord() const { return m_savedRecord; }
    // Takes the values of a record saved before, perhaps by another model or program run, as a save
    // would have; false, with a log line and nothing changed, when they do not fit the measurands,
    // or one of them is no setting the instrument can hold: no finite number, or out of its range
    // in `ranges` (one for each writable measurand, in their order; none: any finite number).
    bool takeSavedRecord(const QByteArray& record, const QList<gui::common::ConfigRange>& ranges = {});
    int mode() const { return m_mode; }
    // Whether the last completed operation reported configFailed before its completion signal.
    bool lastConfigFailed() const { return m_lastFailed; }
    // Whether it failed on a record that the instrument still sent for a continuous query stopped
    // on the stream before, in place of its answer (ComAdapter::mayCarryLateRecords).
    bool lateRecordTaken() const { return m_lateRecordTaken; }

    void processReply(const QByteArray& reply) override;

signals:
    void saveComplete();
    void configComplete();
    void restoreComplete();
    void configFailed(QString errorMessage);

public slots:
    void configureDevice();
    void configureDevice(QList<gui::common::ConfigVariant> configValues);
    void saveConfiguration();
    void restoreConfiguration();

protected:
    void processValues(int64_t timestamp, const QByteArray& data) override;

private:
    void setMode(int mode);
    // Stops fetching, requires an adapter and an idle model; nothing is sent before this.
    ComAdapter* prepareOperation(int mode);
    void sendConfiguration(ComAdapter* adapter, const QList<gui::common::ConfigVariant>& values);
    // Reports the first setting that differs; false when the record does not match.
    bool compare(const QByteArray& data, const QList<gui::common::ConfigVariant>& values);
    bool store(const QByteArray& data);
    // The writable measurands' values of a record; false and why not when it does not fit them.
    bool decode(const QByteArray& data, QList<gui::common::ConfigVariant>& values, QString& failure) const;
    void fail(const QString& message);
    // Leaves the current mode and emits its completion signal.
    void finishOperation();

    int m_mode = Idle;
    QList<gui::common::ConfigVariant> m_configValues;
    QList<gui::common::ConfigVariant> m_savedValues;
    QByteArray m_savedRecord;
    bool m_lastFailed = false;
    bool m_lateRecordTaken = false;
};

} // namespace gui::model
