/*
 * Follows a window through its log lines, boxes and link events, and compares what it learns with
 * the controls, the files on disk and the instruments' settings. onLog and the instrument events
 * set flags and remembered values at the moment something happens; afterStep and
 * checkCertificateGoesAhead evaluate them later, when the window has caught up. An instrument
 * moves from held to pending after an orderly release, or to lost after a broken link, and each of
 * these debts is settled by a read-back or by the next take. What recordings held is remembered
 * across program restarts, while the tree and live test state is reset for each window.
 */
#include "tests/e2e/explorerjudge.h"

#include "didarad/tests/instrumentprobe.h"
#include "tests/e2e/lab.h"

#include "didarad/model/src/testdetails.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/file/src/recordfile.h"
#include "gui/model/src/configurationmodel.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QTreeView>

using testsupport::Probe;

namespace explorer {

namespace {

// The name under which the window's controller is asked for the configuration model whose saved
// values savedByWindow reads.
const QString configModel = QStringLiteral("didaradConfig");

// The parameters a tree is built from: the test parameters less the ambient conditions, which a
// lab may enter after the test.
QString treeParameters(const didarad::model::TestDetails& details)
{
    // Works on a copy, so zeroing the ambient values leaves the window's own test details as they
    // are.
    didarad::model::TestParameters parameters = details.testParameters;
    parameters.ambientTemperature = 0;
    parameters.airspeed = 0;
    QDomDocument document;
    QDomElement element = document.createElement(parameters.tagName());
    parameters.serialize(element);
    document.appendChild(element);
    // An indent of -1 adds no whitespace, so two parameter sets can be compared as plain strings.
    return document.toString(-1);
}

} // namespace

// m_recordings is deliberately not reset here: a file closed under an earlier window must still
// not grow under this one.
void Judge::programStarted()
{
    m_treeParameters.clear();
    m_treeModel = nullptr;
    m_retestPending = false;
    m_retestDone = false;
    m_stoppingLive = false;
    m_liveRecording.clear();
}

void Judge::programEnded()
{
    // An instrument released here may become pending and stays so past the end of the program,
    // because its settings can still be read from the simulator itself.
    for (int i = 0; i < 2; ++i) {
        Instrument& instrument = m_lab.instruments[i];
        if (instrument.held)
            instrumentLetGo(i);
        // Their settings can no longer come back from this program.
        if (instrument.lost) {
            instrument.lost = false;
            instrument.expected.clear();
        }
    }
}

void Judge::afterStep()
{
    // The checks below ask the window's controller and actions without testing for null, so they
    // need a window.
    if (!m_lab.window())
        return;
    checkControls();
    checkRecordings();
    observeInstruments();
    adoptRetestedTree();
}

// A re-test has ended: the tree it shows is the one to certify.
void Judge::adoptRetestedTree()
{
    // Both flags are needed: one says a re-test is under way, the other that its verdict was
    // logged. Before the verdict the view may still show the previous tree.
    if (!m_retestPending || !m_retestDone)
        return;
    const QTreeView* tree = m_lab.window()->findChild<QTreeView*>(QStringLiteral("treeView"));
    m_treeModel = tree ? tree->model() : nullptr;
    m_retestPending = false;
    m_retestDone = false;
}

// A fresh look at the disk that neither uses nor changes what readRecording remembers.
QMap<QString, qint64> Judge::recordingSizes() const
{
    QMap<QString, qint64> sizes;
    for (const QString& name : e2e::recordingsIn(m_lab.data.path()))
        sizes.insert(m_lab.data.filePath(name), QFileInfo(m_lab.data.filePath(name)).size());
    return sizes;
}

// Lab::state gives a longer description when the controls disagree, which matches none of the
// three names and so ends up in the failure text. With a valid state but no connection, the window
// gets time to reconnect or fall back to idle; qWaitFor keeps processing events meanwhile, without
// which the window could not hear of the loss.
void Judge::checkControls()
{
    const QString now = m_lab.state();
    if (now != QLatin1String("idle") && now != QLatin1String("configuring") && now != QLatin1String("testing"))
        m_lab.fail(QStringLiteral("the controls match no state: %1").arg(now));
    // A link that broke is given up first and then told to the window, in turn.
    else if (!m_lab.window()->comController()->isConnected() && now != QLatin1String("idle")
             && !QTest::qWaitFor(
                 [this] { return m_lab.window()->comController()->isConnected() || m_lab.state() == QLatin1String("idle"); },
                 e2e::comesWithinMs))
        m_lab.fail(QStringLiteral("no instrument is connected, but the window is %1").arg(m_lab.state()));
}

// Reads the recording whole: whole rows behind the header, as many as the header counts, each
// stamped later than the one before; a closed one holds what it held when it closed.
void Judge::readRecording(const QString& path, bool stopping)
{
    // A path not met before gets an entry with size -1, so even an empty file counts as changed
    // and is read. The absolute path makes a name from the log and one from the folder listing
    // share an entry.
    RecordingSeen& seen = m_recordings[QFileInfo(path).absoluteFilePath()];
    const qint64 size = QFileInfo(path).size();
    if (size != seen.size) {
        const QString name = QFileInfo(path).fileName();
        uint rows = 0;
        // The same start value as in RecordingSeen, so a recording without rows compares equal to
        // a remembered one without rows.
        qint64 last = std::numeric_limits<qint64>::min();
        try {
            // A standard exception from opening the file, reading its test information or fetching
            // a row lands in the catch below and becomes a failure of the walk.
            const gui::file::RecordFile file(path);
            didarad::model::TestDetails details;
            details.deserializeChecked(file.header()->embeddedElement().firstChildElement(details.tagName()));
            // With rowDataSize 12 a row takes 20 bytes: 60 bytes of data make 3 rows, while 65
            // leave 5 over and count as a torn row.
            const qint64 rowSize = qint64(file.header()->rowDataSize()) + 8;
            const qint64 data = file.rawData().size();
            if (data % rowSize != 0) {
                m_lab.fail(QStringLiteral("'%1' ends in a part of a row: %2 bytes behind its header, rows of %3 bytes")
                               .arg(name)
                               .arg(data)
                               .arg(rowSize));
                // Leaves before the remembered size is updated, as the other failures here do, so
                // the next call reads the file again.
                return;
            }
            rows = uint(data / rowSize);
            // The count in the header and the count derived from the data size must agree before
            // rows are addressed by number.
            if (file.numRows() != rows) {
                m_lab.fail(QStringLiteral("'%1' counts %2 rows in its header, but holds %3").arg(name).arg(file.numRows()).arg(rows));
                return;
            }
            for (uint row = 0; row < rows; ++row) {
                const qint64 timestamp = file.timestamp(row);
                // Equal stamps fail as well as falling ones. The first row has no predecessor and
                // is exempt. The message counts from 1, so for index 4 it names row 5 and compares
                // it with row 4.
                if (row > 0 && timestamp <= last) {
                    m_lab.fail(QStringLiteral("'%1': row %2 is stamped %3, not later than row %4 (%5)")
                                   .arg(name)
                                   .arg(row + 1)
                                   .arg(timestamp)
                                   .arg(row)
                                   .arg(last));
                    return;
                }
                last = timestamp;
            }
        } catch (const std::exception& e) {
            m_lab.fail(QStringLiteral("'%1' cannot be read: %2").arg(name, QString::fromUtf8(e.what()).trimmed()));
            return;
        }
        // A recording closed with 10 rows that now has 11 fails here, and so does one with as many
        // rows but another last timestamp.
        if (seen.closed && (rows != seen.rows || last != seen.lastTimestamp))
            m_lab.fail(QStringLiteral("rows were added to '%1' after its Stop (%2 rows up to %3, then %4 rows up to %5)")
                           .arg(name)
                           .arg(seen.rows)
                           .arg(seen.lastTimestamp)
                           .arg(rows)
                           .arg(last));
        seen.size = size;
        seen.rows = rows;
        seen.lastTimestamp = last;
    }
    // Stands outside the size comparison because a recording may stop without having grown since
    // it was last read; it must be closed all the same. Nothing opens an entry again.
    if (stopping)
        seen.closed = true;
}

void Judge::checkRecordings()
{
    // Without a window no test can be live, so each recording found is then treated as closed.
    const bool testing = m_lab.window() && m_lab.window()->comController()->containsModel(e2e::testModel);
    for (const QString& name : e2e::recordingsIn(m_lab.data.path())) {
        const QString file = m_lab.data.filePath(name);
        // A file is spared from closing only while the test model is registered and the file is
        // the one named by the last beginning line. Others are closed as soon as they are first
        // read.
        const bool live = testing && QFileInfo(file) == QFileInfo(m_liveRecording);
        readRecording(file, !live);
    }
}

// An empty list means that the window's saved settings are unknown: no configuration model is
// registered, or it is of another type. Callers must not take it for an instrument without
// settings.
QStringList Judge::savedByWindow() const
{
    gui::controller::ComController* controller = m_lab.window()->comController();
    if (!controller->containsModel(configModel))
        return {};
    const auto model = qSharedPointerDynamicCast<gui::model::ConfigurationModel>(controller->model(configModel));
    return model ? Probe::texts(model->savedValues()) : QStringList();
}

// Settles the debts of the other instrument first, then compares the settings found in the one
// taken with those remembered, and last resets its flags for the new hold.
void Judge::instrumentTaken()
{
    const int taken = m_lab.heldInstrument();
    // A rejected instrument leaves the link empty, and then there is nothing to record.
    if (taken < 0 || !m_lab.window()->isConnected())
        return;
    for (int i = 0; i < 2; ++i) {
        // The window has one link, so another instrument still marked held must have been
        // released. Letting it go here makes it due for a read-back.
        if (i != taken && m_lab.instruments[i].held)
            instrumentLetGo(i);
        // Connected instead: the operator must have heard that its settings are not back.
        if (i != taken && m_lab.instruments[i].lost && !m_lab.instruments[i].told)
            m_lab.fail(QStringLiteral("the link to instrument %1 broke, instrument %2 was connected instead, and nobody said "
                                      "that %1's own settings %3 were not restored")
                           .arg(m_lab.instruments[i].name, m_lab.instruments[taken].name, m_lab.instruments[i].expected.join(QLatin1Char(' '))));
    }
    Instrument& instrument = m_lab.instruments[taken];
    // A repeated call for the same hold must not replace the settings remembered when it began.
    if (instrument.held)
        return;
    const QStringList saved = m_lab.saveAndRestore ? savedByWindow() : QStringList();
    // The settings from before the break stay the measure and are not overwritten, even if the
    // window now reports others. An empty list fails too, since the remembered one is not empty.
    if (instrument.lost && !instrument.told) {
        if (saved != instrument.expected)
            m_lab.fail(QStringLiteral("the link to instrument %1 broke; taken again, the window keeps %2 as its own settings, "
                                      "not %3, and nobody said that they could not be restored")
                           .arg(instrument.name, saved.join(QLatin1Char(' ')), instrument.expected.join(QLatin1Char(' '))));
    } else {
        // Taken again before observeInstruments could read it back, so what the window found
        // serves as the read-back. An unknown list proves nothing and is not compared.
        if (instrument.pending && !instrument.told && !saved.isEmpty() && saved != instrument.expected)
            m_lab.fail(QStringLiteral("instrument %1 was taken again holding %2, not its own settings %3, and nobody "
                                      "said that they could not be restored")
                           .arg(instrument.name, saved.join(QLatin1Char(' ')), instrument.expected.join(QLatin1Char(' '))));
        // What was found now becomes the reference for this hold, also when the operator was told
        // that the earlier settings are gone.
        instrument.expected = saved;
    }
    qInfo().noquote() << QStringLiteral("  the window took instrument %1, its own settings %2")
                             .arg(instrument.name, instrument.expected.join(QLatin1Char(' ')));
    instrument.held = true;
    instrument.pending = false;
    instrument.lost = false;
    // A warning read while the instrument was being taken belongs to the new hold; one from an
    // earlier hold must not excuse a later failure to restore.
    instrument.told = instrument.toldWhileTaken;
    instrument.toldWhileTaken = false;
}

void Judge::instrumentLetGo(int which)
{
    // -1 is accepted because a caller may have found no instrument on the link.
    if (which < 0 || !m_lab.instruments[which].held)
        return;
    Instrument& instrument = m_lab.instruments[which];
    instrument.held = false;
    // Due for a read-back only if there is something to hold the window to: restoring is on, the
    // settings are known, the operator was not warned and the instrument has power. One switched
    // off comes back with the simulator's settings. This has to be worked out before told is
    // cleared.
    instrument.pending = m_lab.saveAndRestore && !instrument.expected.isEmpty() && !instrument.told && instrument.alive;
    instrument.told = false;
    instrument.toldWhileTaken = false;
}

void Judge::linkLost()
{
    for (Instrument& instrument : m_lab.instruments) {
        if (!instrument.held)
            continue;
        instrument.held = false;
        instrument.pending = false;
        // The conditions are those of an orderly release, but the debt is lost instead of pending:
        // without a link the window could restore nothing, so the check waits until an instrument
        // is taken again.
        instrument.lost = m_lab.saveAndRestore && !instrument.expected.isEmpty() && !instrument.told && instrument.alive;
        instrument.told = false;
        instrument.toldWhileTaken = false;
        qInfo().noquote() << QStringLiteral("  the window lost its link to instrument %1").arg(instrument.name);
    }
}

void Judge::observeInstruments()
{
    const int held = m_lab.heldInstrument();
    for (int i = 0; i < 2; ++i) {
        Instrument& instrument = m_lab.instruments[i];
        // The controller's link and the reported events can be out of step for a moment, so a
        // difference is logged and not counted as a failure.
        if (instrument.held != (held == i))
            qInfo().noquote() << QStringLiteral("  instrument %1 is %2 the window's link, but was not heard to be")
                                     .arg(instrument.name, held == i ? QStringLiteral("on") : QStringLiteral("off"));
        // Probes an instrument only when both the flag and the controller say it is off the link,
        // and when its process is not being held up.
        if (instrument.pending && !instrument.held && held != i && m_lab.quiet(instrument))
            readBack(instrument);
    }
}

void Judge::readBack(Instrument& instrument)
{
    QStringList settings;
    try {
        Probe probe(*instrument.simulator.parameters());
        settings = probe.read();
    } catch (const std::exception& e) {
        // Pending stays set, so the next observation tries again.
        qInfo().noquote() << QStringLiteral("  instrument %1 cannot be read back yet: %2")
                                 .arg(instrument.name, QString::fromUtf8(e.what()).trimmed());
        return;
    }
    // A list of just one of these texts reports a failed read and holds no settings to compare, so
    // the instrument stays pending.
    if (settings == QStringList{QStringLiteral("read failed")} || settings == QStringList{QStringLiteral("not connected")})
        return;
    // One successful read settles the matter, whether the settings match or the operator had been
    // warned.
    instrument.pending = false;
    if (instrument.told)
        return;
    if (settings != instrument.expected)
        m_lab.fail(QStringLiteral("instrument %1 holds %2 after the window let go of it, not its own settings %3, and nobody "
                                  "said that they could not be restored")
                       .arg(instrument.name, settings.join(QLatin1Char(' ')), instrument.expected.join(QLatin1Char(' '))));
}

void Judge::markTold()
{
    const int held = m_lab.heldInstrument();
    for (int i = 0; i < 2; ++i) {
        Instrument& instrument = m_lab.instruments[i];
        // An instrument with no open debt and no link is skipped, so a warning about one does not
        // excuse the other.
        if (!(instrument.held || instrument.pending || instrument.lost || held == i))
            continue;
        instrument.told = true;
        // On the link but not yet reported as taken: instrumentTaken will reset told, so the
        // warning is kept in a second flag that it carries over.
        if (held == i && !instrument.held)
            instrument.toldWhileTaken = true;
    }
}

// Boxes that say an instrument's own settings may not come back; a recording that cannot be tested
// has no tree to certify.
void Judge::noteWhatTheOperatorIsTold(const QString& title, const QString& text)
{
    // Titles are compared in the language of the walk, while the text is searched for wording in
    // either language.
    const bool notRestored = title == windowText("Restoring configuration failed")
        || title == windowText("Saving configuration failed") || saysNotRestored(text);
    if (title == windowText("Recording cannot be tested")) {
        m_retestPending = false;
        m_treeModel = nullptr;
    }
    if (notRestored)
        markTold();
}

// Compares the model object as well as the parameters, because equal parameters do not prove that
// the shown tree came from the last test. A change of airspeed from 2 to 3 passes, since
// treeParameters sets both to 0.
void Judge::checkCertificateGoesAhead()
{
    // A recording just opened or saved is re-tested by the certificate itself.
    adoptRetestedTree();
    const QTreeView* tree = m_lab.window()->findChild<QTreeView*>(QStringLiteral("treeView"));
    const QAbstractItemModel* shown = tree ? tree->model() : nullptr;
    if (!shown || shown->rowCount() == 0)
        m_lab.fail(QStringLiteral("a certificate went ahead without a tree shown"));
    else if (!m_treeModel || shown != m_treeModel.data())
        m_lab.fail(QStringLiteral("a certificate went ahead for a tree that is not the one the last test or re-test built"));
    else if (m_treeParameters != treeParameters(m_lab.window()->testDetails()))
        m_lab.fail(QStringLiteral("a certificate went ahead for a tree built from other test parameters than the current ones"));
}

void Judge::onLog(const QString& line, bool closingUnattended)
{
    // The wording has to match the program's log exactly. It is searched for within the line, so
    // text before it does no harm, and the file name runs up to the next quote: File='/a/b' gives
    // /a/b.
    static const QString beginning = QStringLiteral("Recording (and testing) is beginning. File='");
    static const QString stopping = QStringLiteral("Stopping test/recording. File='");
    if (const qsizetype at = line.indexOf(beginning); at >= 0) {
        m_liveRecording = line.mid(at + beginning.size()).section(QLatin1Char('\''), 0, 0);
        m_treeParameters = treeParameters(m_lab.window()->testDetails());
        const QTreeView* tree = m_lab.window()->findChild<QTreeView*>(QStringLiteral("treeView"));
        // A live test's tree is taken at once, and an unfinished re-test is dropped so that it
        // cannot replace this tree later.
        m_treeModel = tree ? tree->model() : nullptr;
        m_retestPending = false;
        m_retestDone = false;
        if (m_lab.closing)
            m_lab.fail(QStringLiteral("a recording began after the operator chose to close"));
        if (m_lab.questionOpen)
            m_lab.fail(QStringLiteral("a recording began while the operator was asked whether to stop the test"));
        if (closingUnattended)
            m_lab.fail(QStringLiteral("a recording began after the end of the session"));
    } else if (const qsizetype at = line.indexOf(stopping); at >= 0) {
        // The verdict that follows belongs to the live test, whose tree and parameters were
        // already recorded at its beginning.
        m_stoppingLive = true;
        // What it holds now is all it may ever hold.
        const QString file = line.mid(at + stopping.size()).section(QLatin1Char('\''), 0, 0);
        // Reading now fixes the row count and last timestamp that later reads are measured
        // against.
        if (!file.isEmpty())
            readRecording(file, true);
    } else if (line.contains(QLatin1String("Retesting. File="))) {
        // The parameters are taken as the re-test starts, but its tree is unknown until the
        // verdict, so a certificate in between finds no tree to match.
        m_treeParameters = treeParameters(m_lab.window()->testDetails());
        m_treeModel = nullptr;
        m_retestPending = true;
        m_retestDone = false;
    } else if (line.contains(QLatin1String("Test state='"))) {
        if (m_stoppingLive) {
            // Cleared after one verdict, so the next one counts as that of a re-test again.
            m_stoppingLive = false;
            return;
        }
        // A re-test's verdict, also of a recording without records, whose tree its load built;
        // the tree is shown right after.
        m_treeParameters = treeParameters(m_lab.window()->testDetails());
        m_treeModel = nullptr;
        m_retestPending = true;
        m_retestDone = true;
    }
}

} // namespace explorer

