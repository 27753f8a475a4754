#include "gui/record/src/recording.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/file/src/measurandtablecolumn.h"
#include "gui/record/src/recordfiletools.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <memory>
#include <utility>

namespace gui::record {

namespace {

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
    const QList<gui::measurand::Measurand> measurands = m_model->measurands();
    for (int number = 1;; ++number) {
        const QString candidate = number == 1 ? path : numberedPath(path, number);
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        std::unique_ptr<gui::file::IRecordHeader> header(
            RecordFileTools::createHeader(applicationInfo, instrumentIdn, embedded));
        for (const gui::measurand::Measurand& measurand : measurands)
            header->addColumn(new gui::file::MeasurandTableColumn(measurand));
        try {
            m_file = QSharedPointer<gui::file::RecordFile>::create(header.release(), candidate, QIODevice::NewOnly);
            break;
        } catch (const base::ErrorMessage&) {
            // Taken since it was looked at: the next name.
            if (!QFileInfo::exists(candidate))
                throw;
        }
    }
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

void Recording::acceptData(int64_t timestamp, QByteArray data)
{
    if (m_stopped)
        return;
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
    // reference, releasing it here would delete the emitting object under its own feet. The
    // release is this object's: left pending until the application object went, it would post the
    // model's deletion from inside the application's destructor, which never returns.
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
