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

    QSharedPointer<gui::file::RecordFile> m_file;
    gui::model::PModel m_model;
    QSharedPointer<FileValueSource> m_valueSource;
    bool m_paused = false;
    bool m_stopped = false;
    int64_t m_heldTimestamp = 0;
    QByteArray m_heldData;
};

} // namespace gui::record
