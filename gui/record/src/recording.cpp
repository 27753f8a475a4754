#include "gui/record/src/recording.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/file/src/measurandtablecolumn.h"
#include "gui/record/src/recordfiletools.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <utility>

namespace gui::record {

namespace {

// Names tried for one recording: the one asked for and its numbered variants.
constexpr int maxNames = 1000;

// "<folder>/<name>_<n>.<suffix>", or "<folder>/<name>_<n>" without a suffix.
QString numberedPath(const QString& path, int number)
{
    const QFileInfo info(path);
    QString name = info.completeBaseName() + QStringLiteral("_%1").arg(number);
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return info.dir().filePath(name);
}

} // namespace

Recording::Recording(gui::model::PModel model, const QString& path, const gui::common::ApplicationInfo& applicationInfo,
                     const gui::common::ScpiIdn& instrumentIdn, const gui::file::EmbeddedObjects& embedded)
    : m_model(std::move(model))
{
    std::unique_ptr<gui::file::IRecordHeader> header(RecordFileTools::createHeader(applicationInfo, instrumentIdn, embedded));
    for (const gui::measurand::Measurand& measurand : m_model->measurands())
        header->addColumn(new gui::file::MeasurandTableColumn(measurand));
    // Only a name that is taken leads to the next one; any other failure would fail there too.
    std::unique_ptr<gui::file::RecordFile> file;
    for (int number = 1; number <= maxNames && !file; ++number)
        file = gui::file::RecordFile::createNew(header, number == 1 ? path : numberedPath(path, number));
    if (!file)
        THROW_ERROR(QStringLiteral("error opening file: '%1': %2").arg(path, qt_error_string(EEXIST)));
    m_file = QSharedPointer<gui::file::RecordFile>(file.release());
    m_valueSource = QSharedPointer<FileValueSource>::create(m_file.data());
    connect(m_model.data(), &gui::model::IModel::dataArrived, this, &Recording::acceptData);
}

Recording::~Recording() = default;

QString Recording::fileName() const
{
    return m_file->fileName();
}

void Recording::write(int64_t timestamp, const QByteArray& data)
{
    try {
        m_valueSource->appendValues(timestamp, data);
    } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what()).trimmed();
        stop();
        gui::common::Logger::instance()->log(gui::common::Error,
                                             QStringLiteral("recording '%1' stopped: %2").arg(fileName(), message));
        emit recordingFailed(message);
    }
}

void Recording::dropEarlierRow(int64_t timestamp)
{
    if (m_earlierRows++ == 0)
        gui::common::Logger::instance()->log(gui::common::Warning,
                                             QStringLiteral("recording '%1': a row stamped %2 was measured before its test "
                                                            "began (%3), for an earlier test; it is dropped, as is any "
                                                            "further one")
                                                 .arg(fileName())
                                                 .arg(timestamp)
                                                 .arg(m_beginning));
}

void Recording::acceptData(int64_t timestamp, QByteArray data)
{
    if (m_stopped)
        return;
    // The instrument sends in order: an earlier test's rows come before this test's first. What
    // comes after that is this test's, whatever its stamp.
    if (!m_ownRowCame) {
        if (timestamp < m_beginning) {
            dropEarlierRow(timestamp);
            return;
        }
        m_ownRowCame = true;
    }
    if (m_paused) {
        m_heldTimestamp = timestamp;
        m_heldData = data;
        return;
    }
    write(timestamp, data);
}

void Recording::start()
{
    if (m_stopped)
        return;
    if (!m_heldData.isEmpty()) {
        const QByteArray held = std::exchange(m_heldData, QByteArray());
        write(m_heldTimestamp, held);
        if (m_stopped)
            return;
    }
    m_paused = false;
    if (!m_model->isFetching())
        m_model->startFetching();
}

void Recording::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_heldData.clear();
    if (m_earlierRows > 1)
        gui::common::Logger::instance()->log(
            gui::common::Info, QStringLiteral("recording '%1': %2 rows measured before its test began were dropped in all")
                                   .arg(fileName())
                                   .arg(m_earlierRows));
    disconnect(m_model.data(), &gui::model::IModel::dataArrived, this, &Recording::acceptData);
    // A failure of either step may not leave the stop half done: the run is over either way.
    const auto logFailure = [](const base::ErrorMessage& e) {
        gui::common::Logger::instance()->log(gui::common::Error, QString::fromStdString(e.what()).trimmed());
    };
    try {
        m_file->sync();
    } catch (const base::ErrorMessage& e) {
        logFailure(e);
    }
    try {
        m_model->stopFetching(false);
    } catch (const base::ErrorMessage& e) {
        logFailure(e);
    }
    // stop() may run inside the model's own dataArrived emission: were this the model's last
    // reference, releasing it here would delete the emitting object under its own feet. Posted
    // to the recording, so that it goes with the recording at the latest: left in the queue
    // until the application ends, its deleter would post an event while Qt clears the queue.
    QTimer::singleShot(0, this, [model = std::move(m_model)] {});
}

void Recording::pause()
{
    m_paused = true;
}

void Recording::singleShot()
{
    if (m_heldData.isEmpty())
        return;
    const QByteArray held = std::exchange(m_heldData, QByteArray());
    write(m_heldTimestamp, held);
}

} // namespace gui::record
