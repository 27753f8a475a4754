/*
 * Works through the records in slices driven by a zero-interval timer. start() prepares and runs
 * the first slice; each slice hands advance() batches until its bounds are spent, then arms the
 * timer for the next. Every ending sets the final state before its signals go out, so a slice or a
 * giveUp() that arrives later returns at its state check.
 */
#include "gui/common/src/longwork.h"

#include "gui/common/src/logger.h"

#include <QElapsedTimer>
#include <algorithm>

namespace gui::common {

namespace {

LongWork::SliceBounds bounds;

// The clock is read between batches: a record takes microseconds.
constexpr size_t batchRecords = 256;

} // namespace

LongWork::SliceBounds LongWork::sliceBounds()
{
    return bounds;
}

void LongWork::setSliceBounds(SliceBounds sliceBounds)
{
    bounds = sliceBounds;
}

LongWork::LongWork(const QString& what, size_t records, QObject* parent)
    : QObject(parent)
    , m_what(what)
    , m_records(records)
{
    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_nextSlice, &QTimer::timeout, this, &LongWork::slice);
}

LongWork::~LongWork() = default;

int LongWork::percent() const
{
    // Truncated, so 2 of 3 gives 66; multiplying as double keeps a large count from overflowing.
    return m_records == 0 ? 100 : int(double(m_done) * 100.0 / double(m_records));
}

void LongWork::start()
{
    if (m_state != State::Ready)
        return;
    m_state = State::Running;
    try {
        prepare();
    } catch (const std::exception& e) {
        fail(e);
        return;
    }
    emit started();
    // A listener of started() may have given the work up; slice() then returns at once.
    slice();
}

void LongWork::slice()
{
    if (m_state != State::Running)
        return;
    const SliceBounds limits = bounds;
    QElapsedTimer elapsed;
    elapsed.start();
    size_t inSlice = 0;
    try {
        while (m_done < m_records) {
            // With 1000 records and a limit of 300, a slice does batches of 256 and 44; inSlice is
            // below the limit here, so the subtraction cannot wrap.
            size_t batch = std::min(batchRecords, m_records - m_done);
            if (limits.records > 0)
                batch = std::min(batch, limits.records - inSlice);
            const size_t did = std::min(advance(m_done, batch), batch);
            m_done += did;
            inSlice += did;
            // The work needs no more, so it completes with m_done below m_records.
            if (did < batch)
                break;
            // Checked after a batch, so even a budget of 0 ms does one batch per slice.
            const bool spent = (limits.records > 0 && inSlice >= limits.records)
                || (limits.budgetMs >= 0 && elapsed.elapsed() >= limits.budgetMs);
            if (spent && m_done < m_records) {
                // Armed before progressed() goes out, so that a listener calling giveUp() there
                // stops it.
                m_nextSlice.start();
                if (const int share = percent(); share > m_shown) {
                    m_shown = share;
                    emit progressed(share);
                }
                return;
            }
        }
        complete();
    } catch (const std::exception& e) {
        fail(e);
        return;
    }
    m_state = State::Finished;
    emit finished();
    emit ended();
}

void LongWork::fail(const std::exception& error)
{
    m_nextSlice.stop();
    m_state = State::Failed;
    abandon();
    emit failed(QString::fromUtf8(error.what()).trimmed());
    emit ended();
}

void LongWork::giveUp(const QString& why)
{
    if (m_state != State::Ready && m_state != State::Running)
        return;
    m_nextSlice.stop();
    m_state = State::GivenUp;
    Logger::instance()->log(Info, QStringLiteral("%1 was given up after %2 of %3 records: %4")
                                      .arg(m_what)
                                      .arg(m_done)
                                      .arg(m_records)
                                      .arg(why));
    abandon();
    emit givenUp(why);
    emit ended();
}

} // namespace gui::common
