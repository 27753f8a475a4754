/*
 * Shows the voltage and current ranges with their usage bars from polled records, and sends the
 * ranges the operator picks. createModel() sets up requests, value sources and model, and has to
 * run before start(), which begins polling and connects update(). A pick stops the refresh, sends
 * both ranges and waits, with m_changing marking the wait. It ends through configComplete(),
 * configFailed(), the timer or an exception; apart from the program's end, these go through
 * endChange(), which clears the waiting state at once and queues resume() to poll again and report
 * a failure.
 */
#include "didarad/view/src/rangesformhandler.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/signalwait.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/varlistmeasurandrequestp7.h"
#include "gui/model/src/comadapter.h"
#include "gui/uitools/src/dynamicui.h"
#include "gui/view/widget/src/busyinfo.h"
#include "gui/view/widget/src/percentbar.h"

#include <QComboBox>
#include <QMessageBox>
#include <algorithm>
#include <cmath>
#include <exception>

namespace didarad::view {

using gui::common::ConfigVariant;
using gui::measurand::ChannelMeasurandRequest;
using gui::measurand::PMeasurandRequest;
using gui::measurand::VarListMeasurandRequestP7;
using gui::model::ConfigurationModel;
using gui::storage::FormattedValueSource;
using gui::storage::IMeasuringValueSource;
using gui::storage::VarCurrentValueSource;
using gui::view::PercentBar;

namespace {

// The letter builds the names of requests and widgets alike: 'u' gives the symbols uils, urng and
// ovru and the widgets uRangeComboBox and uOvrBar.
const QChar voltage = QLatin1Char('u');
const QChar current = QLatin1Char('i');

QString rangeListSymbol(QChar quantity) { return QStringLiteral("%1ils").arg(quantity); }
QString rangeSymbol(QChar quantity) { return QStringLiteral("%1rng").arg(quantity); }
QString usageSymbol(QChar quantity) { return QStringLiteral("ovr%1").arg(quantity); }
QString comboBoxName(QChar quantity) { return QStringLiteral("%1RangeComboBox").arg(quantity); }
QString barName(QChar quantity) { return QStringLiteral("%1OvrBar").arg(quantity); }

// The bar's percentage: halves round up; what is not a number shows 0 and anything beyond the
// bar its end (both alarm), so that no value reaches the conversion to int out of its range.
int barValue(float usage)
{
    if (std::isnan(usage))
        return 0;
    // 62.5 becomes 63 and 62.4 becomes 62; -3 ends at 0 and 140 at 100. Clamping comes before the
    // conversion, which is undefined for a float that does not fit an int.
    return int(std::floor(std::clamp(usage, 0.0f, 100.0f) + 0.5f));
}

QString messageOf(const std::exception& error)
{
    return QString::fromStdString(error.what()).trimmed();
}

} // namespace

RangesFormHandler::RangesFormHandler(QWidget* form, QObject* parent, gui::uitools::IDialogDoor& door)
    : QObject(parent)
    , m_form(form)
    , m_formProxy(form)
    , m_door(door)
{
    for (QChar quantity : {voltage, current})
        gui::uitools::createCustomWidget<PercentBar>(form, barName(quantity));
    // activated() is emitted when the operator picks an item, not when code sets one, so the
    // refresh in updateRange() does not send a configuration.
    for (QChar quantity : {voltage, current})
        gui::uitools::connectChild<QComboBox>(form, comboBoxName(quantity).toLatin1().constData(),
                                              SIGNAL(activated(int)), this, SLOT(handleChangeEvents()));
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(defaultChangeTimeLimitMs);
    // Runs only during a change: handleChangeEvents() starts the timer after it has checked
    // m_model, and finishChange() stops it.
    connect(&m_changeTimer, &QTimer::timeout, this, [this] {
        // The change waits behind the records polled before it, which still come.
        const gui::model::ComAdapter* adapter = m_model->comAdapter();
        // Asked while the operation is still open; the answer chooses both the log text and the
        // message below.
        const bool sending = adapter && adapter->stillSendsAfterStop(m_model.data());
        // Given up, so that the next change finds the model ready; an answer that comes late is
        // dropped with the stream.
        try {
            m_model->abandonOperation();
        } catch (const std::exception& e) {
            // Only logged, so that endChange() is still reached and the form does not stay locked.
            log(QStringLiteral("giving up the range change failed: %1").arg(messageOf(e)));
        }
        endChange(QStringLiteral("no confirmation within %1 ms%2")
                      .arg(m_changeTimer.interval())
                      .arg(sending ? QStringLiteral(": the instrument still sends the records polled before") : QString()),
                  sending ? stillSendingText()
                          : tr("The instrument did not confirm them in time. Please check that it is switched on and "
                               "connected, then choose the ranges again."));
    });
}

RangesFormHandler::~RangesFormHandler()
{
    // The handler may go in the middle of a change, and the busy display must not outlast it.
    if (m_busyInfo)
        delete m_busyInfo.data();
}

QList<PMeasurandRequest> RangesFormHandler::createRequests()
{
    // Emptied first, so that a second call does not leave requests of an earlier model in the list
    // or the table.
    m_requestTable.clear();
    m_requests.clear();
    // Ranges in use and usage are channel requests; the lists of selectable ranges are
    // variable-length ones. The symbols have to be those of the helpers above, since request()
    // looks them up by the same names.
    const QList<PMeasurandRequest> requests{
        PMeasurandRequest(new ChannelMeasurandRequest(rangeSymbol(voltage), 0)),
        PMeasurandRequest(new ChannelMeasurandRequest(rangeSymbol(current), 0)),
        PMeasurandRequest(new ChannelMeasurandRequest(usageSymbol(voltage), 0)),
        PMeasurandRequest(new ChannelMeasurandRequest(usageSymbol(current), 0)),
        PMeasurandRequest(new VarListMeasurandRequestP7(rangeListSymbol(voltage), 0)),
        PMeasurandRequest(new VarListMeasurandRequestP7(rangeListSymbol(current), 0)),
    };
    for (const PMeasurandRequest& request : requests) {
        m_requests.append(request);
        m_requestTable.insert(request->symbol(), request);
    }
    return m_requests;
}

gui::model::PModel RangesFormHandler::createModel(gui::measurand::IMeasurandValidator* validator,
                                                  QSharedPointer<gui::model::ITimestampHandler> timestampHandler)
{
    const QList<gui::measurand::Measurand> measurands = validator->createMeasurands(createRequests());
    // Released through deleteLater(), so that a source or model let go during one of its own
    // signals is not destroyed before that signal has returned.
    m_valueSource = QSharedPointer<VarCurrentValueSource>(new VarCurrentValueSource(measurands), &QObject::deleteLater);
    // Works on the value source through a plain pointer, so the two are created as a pair.
    m_formattedSource = QSharedPointer<FormattedValueSource>::create(m_valueSource.data());
    m_model = QSharedPointer<ConfigurationModel>(new ConfigurationModel(std::move(timestampHandler)), &QObject::deleteLater);
    m_model->setMeasurands(measurands);
    // Records flow from the model into the value source from here on, but the form follows only
    // after start() has connected newValues.
    connect(m_model.data(), &ConfigurationModel::dataArrived, m_valueSource.data(),
            qOverload<int64_t, const QByteArray&>(&IMeasuringValueSource::appendValues));
    connect(m_model.data(), &ConfigurationModel::configComplete, this, &RangesFormHandler::configComplete);
    connect(m_model.data(), &ConfigurationModel::configFailed, this, &RangesFormHandler::configFailed);
    return m_model;
}

const PMeasurandRequest& RangesFormHandler::request(const QString& symbol) const
{
    // Throws for an unknown symbol and so also before createModel() has filled the table. The
    // reference returned points into the table and lasts until createRequests() clears it.
    const auto it = m_requestTable.constFind(symbol);
    if (it == m_requestTable.constEnd())
        THROW_ERROR(QStringLiteral("no request for '%1': the model has not been created").arg(symbol));
    return it.value();
}

void RangesFormHandler::start()
{
    if (!m_model)
        THROW_ERROR("no ranges model: createModel() comes first");
    // Called again by resume() after a change, when polling may or may not have stopped, so both
    // steps tolerate being repeated.
    if (!m_model->isFetching())
        m_model->startFetching();
    // A second connection would run update() twice for each record; the unique one is refused if
    // it already exists.
    connect(m_valueSource.data(), &IMeasuringValueSource::newValues, this, &RangesFormHandler::update,
            Qt::UniqueConnection);
}

void RangesFormHandler::update()
{
    // A record may come after the dialog has gone and before this handler goes.
    if (!m_form)
        return;
    updateRange(voltage);
    updateRange(current);
}

void RangesFormHandler::updateRange(QChar quantity)
{
    // The box takes its items in the order of the instrument's list, which lets rangeToSend() use
    // the selected position as an index into the same list of numbers.
    const QStringList items = m_formattedSource->lastValueTexts(request(rangeListSymbol(quantity)));
    const QString currentRange = m_formattedSource->lastValueText(request(rangeSymbol(quantity)));
    m_formProxy.setComboBoxItems(comboBoxName(quantity), items, currentRange);
    // An empty list yields 0, so the bar shows 0 before the first usage value has come.
    const float usage = m_valueSource->lastValues<float>(request(usageSymbol(quantity))).value(0);
    m_formProxy.setPercentBarValue(barName(quantity), barValue(usage));
}

QList<float> RangesFormHandler::rangeValues(QChar quantity) const
{
    return m_valueSource->lastValues<float>(request(rangeListSymbol(quantity)));
}

float RangesFormHandler::rangeToSend(QChar quantity) const
{
    // Starts as "nothing selected", which also holds if the proxy leaves it unchanged.
    int index = -1;
    m_formProxy.getComboBoxIndex(comboBoxName(quantity), index);
    const QList<float> ranges = rangeValues(quantity);
    // With three ranges, index 2 sends the third one, while -1 or 3 falls through to the range in
    // use.
    if (index >= 0 && index < ranges.size())
        return ranges.at(index);
    // Nothing selected, or a list that has become shorter: the range in use stays.
    return m_valueSource->lastValues<float>(request(rangeSymbol(quantity))).value(0);
}

void RangesFormHandler::handleChangeEvents()
{
    // A pick made during a change is dropped, since one operation, one timer and one busy display
    // are all that is kept track of.
    if (m_changing || !m_model)
        return;
    QList<ConfigVariant> values;
    try {
        // Both ranges are sent even if only one box was touched, voltage first. They are read
        // before the refresh is cut off, so a failure here has no waiting state to undo.
        values = {ConfigVariant(rangeToSend(voltage)), ConfigVariant(rangeToSend(current))};
    } catch (const std::exception& e) {
        // Called directly and not through endChange(), as no change has begun and no signal of the
        // model is being handled.
        resume(messageOf(e), notSentText());
        return;
    }
    // The form stands still until the instrument has answered.
    disconnect(m_valueSource.data(), &IMeasuringValueSource::newValues, this, &RangesFormHandler::update);
    // Set before the device is configured, because configFailed() and configComplete() ignore
    // signals while it is false.
    m_changing = true;
    m_busyInfo = new gui::view::BusyInfo(m_form, tr("sending configuration..."), m_model.data(),
                                         SIGNAL(configComplete()));
    // Also started before sending, so that an answer arriving during configureDevice() finds a
    // running timer to stop.
    m_changeTimer.start();
    try {
        m_model->configureDevice(values);
    } catch (const gui::common::WaitGivenUp&) {
        // The program ends: nothing follows, and the log has said so.
        finishChange();
    } catch (const gui::model::InstrumentStillSending& e) {
        endChange(messageOf(e), stillSendingText());
    } catch (const gui::model::InstrumentUnavailable& e) {
        endChange(messageOf(e), tr("The instrument does not answer. Please check that it is switched on and connected; "
                                   "the ranges can be changed as soon as it answers again."));
    } catch (const std::exception& e) {
        endChange(messageOf(e), notSentText());
    }
}

QString RangesFormHandler::notSentText() const
{
    return tr("They could not be sent to the instrument. Please close this dialog and open it again; the log "
              "(Extras > Show log) holds the details.");
}

QString RangesFormHandler::stillSendingText() const
{
    return tr("The instrument still sends the values measured before the change, longer than the program waits for "
              "them: its output lags too far behind its answers. Please wait until it has sent them, then choose the "
              "ranges again.");
}

void RangesFormHandler::configFailed(const QString& message)
{
    // A failure reported after the timer has given up, or outside a change, must not bring up a
    // second message.
    if (!m_changing)
        return;
    // What it sent in place of its answer may be what it measured before the change.
    if (m_model->lateRecordTaken())
        endChange(message, stillSendingText());
    else
        endChange(message, tr("The instrument did not take them. Please choose the ranges again; the log (Extras > "
                              "Show log) names the setting it refused."));
}

// Follows configFailed after a failure; the change has ended then.
void RangesFormHandler::configComplete()
{
    // Two empty texts mean success: polling resumes and no box appears.
    if (m_changing)
        endChange(QString(), QString());
}

void RangesFormHandler::finishChange()
{
    // Safe to repeat: the flag and the timer are merely reset, and a busy display already deleted
    // is skipped.
    m_changing = false;
    m_changeTimer.stop();
    if (m_busyInfo) {
        // Hidden at once, because deleteLater() takes effect only when control is back in the
        // event loop.
        m_busyInfo->hide();
        m_busyInfo->deleteLater();
    }
}

void RangesFormHandler::endChange(const QString& failure, const QString& shown)
{
    // Done immediately and not in the queued part, so that a configComplete() following a failure
    // finds the change closed and does not count it as a success.
    finishChange();
    // Not from inside the model's signal: polling starts once the model has finished its
    // operation, and the box's event loop must not run within the reply's processing.
    QMetaObject::invokeMethod(
        this, [this, failure, shown] { resume(failure, shown); }, Qt::QueuedConnection);
}

void RangesFormHandler::resume(const QString& failure, const QString& shown)
{
    try {
        // Polling comes back before the message box opens, so the form is refreshed again even
        // after a failed change. If it cannot start, that is logged and the original failure is
        // still reported.
        start();
    } catch (const std::exception& e) {
        log(QStringLiteral("measuring ranges not polled: %1").arg(messageOf(e)));
    }
    if (failure.isEmpty())
        return;
    // The log gets the technical reason, the operator the advice in "shown".
    log(QStringLiteral("measuring ranges not changed: %1").arg(failure));
    gui::uitools::showBox(m_door, m_form, QMessageBox::Warning, tr("Configure measuring ranges"),
                          tr("The measuring ranges could not be changed:\n%1").arg(shown));
}

void RangesFormHandler::log(const QString& message)
{
    gui::common::Logger::instance()->log(gui::common::Warning, message);
}

} // namespace didarad::view
