#pragma once

#include "gui/common/src/applicationinfo.h"
#include "gui/common/src/scpiidn.h"
#include "gui/file/src/irecordheader.h"
#include "gui/file/src/recordfile.h"
#include "gui/model/src/imodel.h"
#include "gui/record/src/filevaluesource.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <cstdint>
#include <limits>

namespace gui::record {

// Writes the records of one acquisition model into a new recording file, through a file value
// source that announces every written row to the test tree and the views. Paused, it holds back
// only the newest record.
class Recording : public QObject
{
    Q_OBJECT

public:
    // Creates the file at `path`, never over an existing one: when the name is taken, "<name>_2",
    // "<name>_3"... up to "<name>_1000" are tried. Throws the first failure that is not a taken
    // name, or "error opening file: '<path>': File exists"; no file is left then. Does not start
    // fetching.
    Recording(gui::model::PModel model, const QString& path, const gui::common::ApplicationInfo& applicationInfo,
              const gui::common::ScpiIdn& instrumentIdn, const gui::file::EmbeddedObjects& embedded);
    ~Recording() override;

    // Holds the file without owning it: the recording must outlive every copy of it.
    const QSharedPointer<FileValueSource>& valueSource() const { return m_valueSource; }
    // The path the file was created at.
    QString fileName() const;
    // Rows stamped before the instrument's time `timestamp` (when this recording's test was
    // configured) that come before the first row stamped later were measured for an earlier test:
    // they are dropped, and the log says so once.
    void dropRowsBefore(int64_t timestamp) { m_beginning = timestamp; }

public slots:
    void start();
    // Ends the recording for good; the file stays open for the value source. Safe to call from
    // inside the model's own emission.
    void stop();
    void pause();
    void singleShot();
    void acceptData(int64_t timestamp, QByteArray data);

signals:
    // A record could not be written or a check behind the value source failed; the recording has
    // stopped and the rows written so far stay readable.
    void recordingFailed(QString message);

private:
    void write(int64_t timestamp, const QByteArray& data);
    void dropEarlierRow(int64_t timestamp);

    QSharedPointer<gui::file::RecordFile> m_file;
    gui::model::PModel m_model;
    QSharedPointer<FileValueSource> m_valueSource;
    bool m_paused = false;
    bool m_stopped = false;
    int64_t m_heldTimestamp = 0;
    QByteArray m_heldData;
    int64_t m_beginning = std::numeric_limits<int64_t>::min();
    qint64 m_earlierRows = 0;
    bool m_ownRowCame = false;
};

} // namespace gui::record
