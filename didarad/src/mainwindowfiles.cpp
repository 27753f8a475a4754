// The main window's recording files: new, load and test again, save, save as, export.
#include "didarad/src/mainwindow.h"

#include "didarad/src/lastsession.h"
#include "didarad/src/mainwindowsupport.h"
#include "didarad/common/src/teststate.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/retest.h"
#include "didarad/view/src/testinformationguard.h"
#include "gui/common/src/atomicfile.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/exporter/src/fileexport.h"
#include "gui/file/src/recordfile.h"
#include "gui/record/src/filevaluesource.h"
#include "gui/record/src/recordfiletools.h"
#include "gui/record/src/recording.h"
#include "gui/view/widget/src/workprogress.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace didarad {

using namespace didarad::mainwindow;
using didarad::standards::ICompositeMeasurementTest;

namespace {

// The filter texts of the open and save dialogs spell ".tvr" out themselves, so a change here has
// to be made there too.
const QString recordingExtension = QStringLiteral(".tvr");
const QString csvExtension = QStringLiteral(".csv");

// A recording's header holds the operator's texts and a few kilobytes more.
static_assert(didarad::model::TestDetails::maxStoredTextSize + gui::file::RecordFile::mebibyte / 2
              < gui::file::RecordFile::maxHeaderTextSize);

// The ending is added, not exchanged: "run" becomes "run.tvr", "run.tvr" stays, and "run.csv"
// saved as a recording becomes "run.csv.tvr". An empty name would become a bare ".tvr", so callers
// return on one before they get here.
QString withExtension(QString name, const QString& extension)
{
    // Case-sensitive on purpose: "X.TVR" becomes "X.TVR.tvr".
    if (!name.endsWith(extension))
        name += extension;
    return name;
}

// The test details embedded in a recording, read whole into a record of their own; null when the
// file holds none or they cannot be read.
std::unique_ptr<didarad::model::TestDetails> embeddedTestDetails(const gui::file::IRecordHeader& header)
{
    // The record stays owned here until it is read to its end. If reading throws halfway, the
    // half-filled record goes with the pointer and the caller sees null, not a mixture.
    auto details = std::make_unique<didarad::model::TestDetails>();
    try {
        const QDomElement element = header.embeddedElement().firstChildElement(details->tagName());
        // A missing element is thrown into the same handler as an unreadable one, so both give one
        // warning and null.
        if (element.isNull())
            THROW_ERROR("no test details");
        details->deserializeChecked(element);
    } catch (const std::exception& e) {
        log(gui::common::Warning, QStringLiteral("the recording's test details cannot be read: %1").arg(textOf(e)));
        return nullptr;
    }
    return details;
}

// What the operator entered, as a recording stores it. What the program fills in itself (the
// date, the instrument, the software) is left out.
QString enteredTestInformation(didarad::model::TestDetails details)
{
    // The argument is a copy, so blanking fields here leaves the caller's record alone.
    details.date = QDate();
    didarad::model::TestEquipmentDetails& equipment = details.instrumentationDetails.testEquipmentDetails;
    // Both sides of a comparison get this same identity, so measuring with another instrument does
    // not count as a change by the operator. It has to stay a constant for that to hold.
    equipment.powermeterIdn = gui::common::ScpiIdn(QByteArrayLiteral("QVN,TarvoP7,0,0"));
    equipment.applicationInfo = gui::common::ApplicationInfo();
    QDomDocument document;
    QDomElement element = document.createElement(details.tagName());
    details.serializeChecked(element);
    document.appendChild(element);
    // An indent of -1 adds no whitespace, so the text depends on the stored content alone and two
    // records can be compared as plain strings.
    return document.toString(-1);
}

} // namespace

// Until a folder has been stored under the key, the user's documents folder serves as the default.
QString MainWindow::dataDirectory() const
{
    return application()
        .settingValue(dataDirKey, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .toString();
}

void MainWindow::setDataDirectory(const QString& fileName)
{
    // Takes the name of a file and keeps its folder: "/data/day1.tvr" stores "/data". The
    // comparison below is by the exact path, so a subfolder of a program folder counts as one the
    // operator chose.
    const QString folder = QFileInfo(fileName).absolutePath();
    // Where the program keeps copies of its own accord is no folder the operator chose.
    if (programFolders().contains(folder)) {
        log(gui::common::Info, QStringLiteral("the recordings folder stays as it was: '%1' is the program's own").arg(folder));
        return;
    }
    application().setSettingValue(dataDirKey, folder);
}

// Looks at the file again after reading has failed and gives the first cause that fits. The order
// matters: a file that does not exist is not readable either, and would otherwise be reported as a
// lack of permission.
QString MainWindow::unreadableFileText(const QString& fileName) const
{
    const QFileInfo file(fileName);
    if (!file.exists())
        return tr("The file does not exist.");
    if (!file.isReadable())
        return tr("You may not read it.");
    return tr("It is damaged or no recording of this program.") + QLatin1Char('\n') + logHint();
}

// Judges the folder, since a missing or locked folder can be named for certain. What is left, such
// as a full disk or a protected file, shares the last text.
QString MainWindow::unwritableFileText(const QString& fileName) const
{
    const QFileInfo folder(QFileInfo(fileName).absolutePath());
    if (!folder.isDir())
        return tr("Its folder '%1' does not exist.").arg(folder.filePath());
    // Files go through a temporary file beside their target.
    if (!folder.isWritable())
        return tr("You may not write to its folder '%1'; please choose another one.").arg(folder.filePath());
    return tr("Please check that the disk is not full and that you may write the file.") + QLatin1Char('\n') + logHint();
}

// Without a current file the result is a folder, so the dialog opens there with no name proposed.
// Otherwise only the last suffix is exchanged: "/data/run.1.tvr" with ".csv" gives
// "/data/run.1.csv".
QString MainWindow::proposedFileName(const QString& extension) const
{
    if (m_fileName.isEmpty())
        return dataDirectory();
    const QFileInfo current(m_fileName);
    return QFileInfo(QStringLiteral("%1/%2").arg(current.path(), current.completeBaseName() + extension)).absoluteFilePath();
}

// An empty name stands for a window without a recording, whose title is the program's name and
// version alone. The title has to keep the "[*]" placeholder, because Qt shows the modified state
// in its place.
void MainWindow::setCurrentFile(QString fileName)
{
    m_fileName = fileName;
    const QString program = QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    // "[*]" shows whether the test information differs from what the recording holds.
    setWindowTitle((fileName.isEmpty() ? program : QStringLiteral("%1 - %2").arg(program, fileName)) + QStringLiteral("[*]"));
}

// Takes the current test details as what the recording holds, as the base for later comparisons.
// Call it when the two agree, right after loading or writing; called earlier, it would hide an
// edit that was not saved.
void MainWindow::holdTestDetails(const QString& recording)
{
    m_heldTestDetails = m_testDetails;
    m_heldRecording = recording;
    showTestInformationChanged();
}

// With nothing held, testInformationChanged() answers false, so leaving the recording raises no
// question and no copy is kept. The test details themselves stay as they are.
void MainWindow::forgetHeldTestDetails()
{
    m_heldTestDetails.reset();
    m_heldRecording.clear();
    showTestInformationChanged();
}

bool MainWindow::testInformationChanged() const
{
    // Without a held record there is no recording the details could differ from, so even freshly
    // typed details count as unchanged.
    if (!m_heldTestDetails)
        return false;
    try {
        return enteredTestInformation(m_testDetails) != enteredTestInformation(*m_heldTestDetails);
    } catch (const std::exception& e) {
        // What cannot be written cannot be compared; asked, the operator may drop it.
        log(gui::common::Warning, QStringLiteral("the test information cannot be compared with the recording's: %1").arg(textOf(e)));
        return true;
    }
}

void MainWindow::showTestInformationChanged()
{
    setWindowModified(testInformationChanged());
}

// Returns whether the caller may go on. Cancelling, a box that was not shown and a failed save all
// return false, and the caller must then leave everything as it is. The argument alters the
// wording and the log text only; keeping or dropping the changed details is left to the caller.
bool MainWindow::mayLeaveRecording(ChangedInformation afterwards)
{
    if (!testInformationChanged())
        return true;
    const bool stays = afterwards == ChangedInformation::Stays;
    QString question = tr("Save the changed test information into '%1'?").arg(m_heldRecording);
    if (stays)
        question += QLatin1Char('\n')
            + tr("If not, '%1' keeps its former test information, and the changed one stays for the next recording.")
                  .arg(m_heldRecording);
    QMessageBox box(QMessageBox::Question, tr("Test information changed"), question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    // Nothing is discarded: the window keeps it, and the button shows no waste bin.
    if (stays) {
        box.button(QMessageBox::Discard)->setText(tr("Don't save"));
        box.button(QMessageBox::Discard)->setIcon(QIcon());
    }
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    if (!showBox(box))
        return false;
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Save:
        // The target is the recording the details were held for. A failed save has already been
        // reported by writeRecording(), and its false keeps the operator with the changes still in
        // the window.
        return writeRecording(m_heldRecording);
    case QMessageBox::Discard:
        log(gui::common::Info,
            stays ? QStringLiteral("the changed test information was not saved into '%1'; it stays for the next recording")
                        .arg(m_heldRecording)
                  : QStringLiteral("the changed test information of '%1' was discarded").arg(m_heldRecording));
        return true;
    default:
        return false;
    }
}

// Finds a name that is free at this moment. "/data/day1.tvr" gives "/data/day1.unsaved.tvr"; if
// that exists, "/data/day1.unsaved-2.tvr" is tried, then "-3" and so on. The name is not reserved,
// so it should be used at once.
QString MainWindow::keptTestInformationFile(const QString& recording)
{
    const QFileInfo info(recording);
    // A copy of a kept copy is named after the recording as the first one is: "day1.unsaved-2.tvr",
    // not "day1.unsaved.unsaved.tvr".
    static const QRegularExpression keptSuffix(QStringLiteral("\\.unsaved(-[0-9]+)?$"));
    const QString stem = QStringLiteral("%1/%2.unsaved").arg(info.path(), info.completeBaseName().remove(keptSuffix));
    QString name = stem + recordingExtension;
    // Counting starts at 2 because the name without a number is the first copy.
    for (int number = 2; QFileInfo::exists(name); ++number)
        name = QStringLiteral("%1-%2%3").arg(stem).arg(number).arg(recordingExtension);
    return name;
}

// The list serves two ends: setDataDirectory() refuses these folders as the operator's choice, and
// keepChangedTestInformation() falls back on them when the recording's own folder fails.
QStringList MainWindow::programFolders()
{
    // The program's data folder holds its log; the settings folder its settings file, so it can
    // be written wherever the next start can be told.
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            QStringLiteral("%1/%2").arg(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                        QCoreApplication::organizationName())};
}

// The order is the order of trying, so the temporary folder comes last.
QStringList MainWindow::keptTestInformationFolders()
{
    // The temporary folder may be emptied when the computer starts again.
    return programFolders() + QStringList{QDir::tempPath()};
}

// Puts changed test information into a file of its own without asking where, and leaves the
// recording untouched. Each outcome is noted with lastsession, from which
// tellKeptTestInformation() later tells the operator what became of it.
void MainWindow::keepChangedTestInformation()
{
    if (!testInformationChanged())
        return;
    const QString recording = m_heldRecording;
    // Text over the limit would be too long in every folder, so this is settled before the first
    // one is tried.
    if (!testInformationFits()) {
        log(gui::common::Error, QStringLiteral("the changed test information of '%1' cannot be kept").arg(recording));
        lastsession::note(lastsession::Kind::TestInformationTooLong, recording, recording);
        return;
    }
    const gui::file::EmbeddedObjects embedded{QSharedPointer<didarad::model::TestDetails>::create(m_testDetails)};
    // Beside the recording, where the operator looks for it; else where the program can write.
    QStringList folders = QStringList{QFileInfo(recording).absolutePath()} + keptTestInformationFolders();
    // The recording may itself lie in one of the fallback folders, for instance when it is a kept
    // copy; that folder is then tried once, at its first place.
    folders.removeDuplicates();
    for (const QString& folder : folders) {
        // The free name is looked for in each folder anew, so a copy numbered 3 beside the
        // recording may need no number elsewhere.
        const QString kept = keptTestInformationFile(QDir(folder).filePath(QFileInfo(recording).fileName()));
        try {
            if (!QDir().mkpath(folder))
                THROW_ERROR(QStringLiteral("the folder cannot be created"));
            // Two attempts are nested here. If the copy fails, perhaps because the recording can
            // no longer be read, a file with the test information and no values is created under
            // the same name. If that fails as well, the outer handler goes on to the next folder.
            try {
                gui::record::RecordFileTools::copyFile(recording, kept, embedded);
            } catch (const std::exception& e) {
                // Without the recording's values, the test information alone.
                log(gui::common::Error, QStringLiteral("copying '%1' to '%2' failed: %3").arg(recording, kept, textOf(e)));
                gui::record::RecordFileTools::createFile(
                    gui::record::RecordFileTools::createHeader(
                        application().applicationInfo(), m_testDetails.instrumentationDetails.testEquipmentDetails.powermeterIdn,
                        embedded),
                    kept);
            }
        } catch (const std::exception& e) {
            log(gui::common::Error, QStringLiteral("the changed test information of '%1' could not be kept in '%2': %3")
                                        .arg(recording, kept, textOf(e)));
            continue;
        }
        log(gui::common::Warning,
            QStringLiteral("the changed test information of '%1' was not saved; it is kept in '%2'").arg(recording, kept));
        // For kept information the first name is the copy and the second the recording it belongs
        // to. The two failure kinds name the recording twice, as there is no copy.
        lastsession::note(lastsession::Kind::TestInformationKept, kept, recording);
        // The information now lies in a file, so a second call finds no change and makes no second
        // copy. When no folder worked, the details stay held and another call would try again.
        forgetHeldTestDetails();
        return;
    }
    log(gui::common::Error, QStringLiteral("the changed test information of '%1' could be kept nowhere").arg(recording));
    lastsession::note(lastsession::Kind::TestInformationNotKept, recording, recording);
}

// Gathers one line of text per noted item, and a button for each file that can be opened, into a
// single box.
void MainWindow::tellKeptTestInformation()
{
    const QList<lastsession::Item> items = lastsession::items();
    if (items.isEmpty())
        return;
    QStringList lines{tr("The program was ended from outside the last time it ran (a logout, a shutdown or Ctrl+C in a "
                         "terminal).")};
    // The text is still empty here because the loop below collects it while it adds buttons to the
    // same box.
    QMessageBox box(QMessageBox::Information, tr("The last session ended"), QString(), QMessageBox::Close, this);
    // Leads from each added button to its file. The Close button is not entered, so looking it up
    // gives an empty name and nothing is opened.
    QHash<QAbstractButton*, QString> openers;
    bool keptInformationOpens = false;
    for (const lastsession::Item& item : items) {
        const QString file = QDir::toNativeSeparators(item.file);
        const QString recording = QDir::toNativeSeparators(item.recording);
        const bool exists = QFileInfo::exists(item.file);
        // The section taken from the key is its second part: "a/b/c" would give "b".
        log(gui::common::Info, QStringLiteral("the last session's end left %1: '%2' of '%3'%4")
                                   .arg(item.key.section(QLatin1Char('/'), 1, 1), item.file, item.recording,
                                        exists ? QString() : QStringLiteral(", which no longer exists")));
        switch (item.kind) {
        case lastsession::Kind::TestStopped:
            lines << tr("The test recording to '%1' was stopped; what it recorded is kept there.").arg(file);
            break;
        case lastsession::Kind::TestInformationKept:
            if (!exists)
                lines << tr("Changed test information was kept in '%1', which no longer exists.").arg(file);
            else if (recording.isEmpty())
                lines << tr("Changed test information that was not saved is kept in '%1'.").arg(file);
            else
                lines << tr("Changed test information of '%1' that was not saved is kept in '%2'.").arg(recording, file);
            break;
        case lastsession::Kind::TestInformationNotKept:
            lines << tr("The changed test information of '%1' could not be kept: no folder could be written.").arg(recording);
            break;
        case lastsession::Kind::TestInformationTooLong:
            lines << tr("The changed test information of '%1' could not be kept: it was too long to be recorded.")
                         .arg(recording);
            break;
        }
        // No button is offered for a file that is gone. For the last two kinds the file is the
        // recording itself, which does not hold the changed information, so opening it would not
        // bring that back.
        if (!exists || item.kind == lastsession::Kind::TestInformationNotKept
            || item.kind == lastsession::Kind::TestInformationTooLong)
            continue;
        openers.insert(box.addButton(tr("Open %1").arg(QFileInfo(item.file).fileName()), QMessageBox::ActionRole), item.file);
        keptInformationOpens = keptInformationOpens || item.kind == lastsession::Kind::TestInformationKept;
    }
    // Only kept test information is to be saved again; a stopped test's recording holds what it recorded.
    if (keptInformationOpens)
        lines << tr("A button below opens the recording in this window; please save test information where you want "
                    "to keep it (File > Save as).");
    else if (!openers.isEmpty())
        lines << tr("A button below opens the recording in this window.");
    box.setText(lines.join(QLatin1Char('\n')));
    box.setDefaultButton(QMessageBox::Close);
    box.setEscapeButton(QMessageBox::Close);
    // Named once; a box that the end of a session closed unread, or never showed, is shown again
    // next time.
    if (!showBox(box) || m_closingUnattended)
        return;
    // The items are forgotten before the chosen file is opened, so one that turns out to be
    // unreadable is reported by openRecording() and not announced again at the next start.
    lastsession::forget(items);
    // A copy the program kept names no folder the operator chose for recordings.
    if (const QString chosen = openers.value(box.clickedButton()); !chosen.isEmpty())
        openRecording(chosen, DataFolder::Stays);
}

// Tells the operator when the text is too long, so callers simply stop on false. A text of exactly
// the maximum size passes; the assertion at the top ensures that it still leaves half a mebibyte
// for the rest of the header.
bool MainWindow::testInformationFits()
{
    const qint64 size = m_testDetails.storedTextSize();
    if (size <= didarad::model::TestDetails::maxStoredTextSize)
        return true;
    didarad::view::tellTestInformationTooLong(*this, this, size);
    return false;
}

void MainWindow::newFile()
{
    // Asked before anything is closed, because saving writes the recording and loads it again, and
    // because a cancel must leave the window as it was.
    if (!mayLeaveRecording(ChangedInformation::Stays))
        return;
    // openRecording() starts this timer, and it may still be pending for the recording that is
    // being left.
    m_retestTimer.stop();
    giveUpLongWork(QStringLiteral("File > New"));
    // Only the held copy goes. The test details in the window stay for the next recording, as the
    // question in mayLeaveRecording() promised.
    forgetHeldTestDetails();
    setCurrentFile(QString());
    clearViews();
    // The values stay for "Test again"; a verdict nobody sees is not certified.
    m_testTree.reset();
    showStatus(QString());
}

// An empty name asks the operator for a file and then about unsaved test information. A given name
// skips both, which writeRecording() relies on: it loads the file it has just written and must not
// be asked about it.
void MainWindow::loadFile(QString filename)
{
    clearSelections();
    if (filename.isEmpty()) {
        filename = chooseFile(FileDialog::Open, tr("Select file to load"), dataDirectory(),
                              tr("Tarvo data recording files (*.tvr)"));
        // Asked once a file is chosen: a cancelled dialog changes nothing.
        if (filename.isEmpty() || !mayLeaveRecording(ChangedInformation::Dropped))
            return;
    }
    openRecording(filename, DataFolder::Follows);
}

// Shows a recording in place of the former one and takes over its test details. The caller has to
// settle unsaved test information first, since it is replaced here without a question.
void MainWindow::openRecording(const QString& filename, DataFolder dataFolder)
{
    // Read whole before anything shown changes: a file that cannot be read leaves all as it was.
    QSharedPointer<gui::file::RecordFile> file;
    QSharedPointer<gui::record::FileValueSource> source;
    try {
        file.reset(new gui::file::RecordFile(filename));
        source.reset(new gui::record::FileValueSource(file.data()));
        // Fetches the last record, number 499 of 500, so that an error in reading it arises while
        // the former recording is still shown. A recording without rows has no last record and is
        // accepted as it is.
        if (file->numRows() > 0)
            source->rawRecord(file->numRows() - 1);
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("loading '%1' failed: %2").arg(filename, textOf(e)));
        showBox(QMessageBox::Critical, tr("Error loading recording"),
                tr("The recording '%1' cannot be read.").arg(filename) + QLatin1Char('\n')
                    + unreadableFileText(filename));
        return;
    }
    // Starts from the details in the window: a recording without readable details of its own keeps
    // the operator's texts and takes over just the instrument's identity from its header.
    didarad::model::TestDetails details = m_testDetails;
    if (const std::unique_ptr<didarad::model::TestDetails> embedded = embeddedTestDetails(*file->header()))
        details = *embedded;
    else
        details.instrumentationDetails.testEquipmentDetails.powermeterIdn = file->header()->instrumentIdn();

    // A retest or an export under way was handed the former value source, which reads through a
    // file object that is about to be released. They have to stop before the members below change.
    giveUpLongWork(QStringLiteral("another recording is opened"));
    clearViews();
    // Whatever it said was said of the former recording.
    showStatus(QString());
    setCurrentFile(filename);
    if (dataFolder == DataFolder::Follows)
        setDataDirectory(filename);
    // The value source was built on a bare pointer to its file. It is exchanged before the file,
    // so that this window lets go of the former source while the former file still exists.
    m_valueSource = source;
    m_recordFile = file;
    showValueSource(source.data());
    m_testDetails = details;
    // Has to follow the assignment of the test details; before it, the former recording's details
    // would be held and the new ones would show as changed.
    holdTestDetails(filename);
    updateTestLabels();
    // Settings that do not suit the loaded details are logged and no more: the recording can still
    // be shown and tested.
    try {
        prepareConfiguration(false);
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("the instrument settings for the loaded test details: %1").arg(textOf(e)));
    }

    // A tree that does not match the test details must not be shown, nor be certified.
    m_testTree.reset();
    try {
        // Parameters that allow no tree are found here, before any retest is started. The tree is
        // also what beginRetest() falls back on when the recording holds no records.
        m_testTree.reset(didarad::standards::Retest::createTree(m_testDetails.testParameters, *source));
        m_testTreeParameters = m_testDetails.testParameters;
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("the recording '%1' cannot be tested: %2").arg(filename, textOf(e)));
        showStatus(tr("Not tested: %1").arg(shownText(e)));
        showBox(QMessageBox::Warning, tr("Recording cannot be tested"),
                tr("The recording '%1' is shown, but it cannot be tested with its test details. Please "
                   "check the test parameters in the test information, then test it again.")
                        .arg(filename)
                    + QLatin1Char('\n') + logHint());
        return;
    }
    m_retestTimer.start();
}

// The retest object is deleted some time after it has ended, so the pointer is checked before the
// object is asked.
bool MainWindow::retestUnderWay() const
{
    return m_retest && m_retest->running();
}

void MainWindow::retest()
{
    // The former retest goes first, so that it cannot finish later and put a verdict reached with
    // older parameters over the new one.
    giveUpRetest(QStringLiteral("it is tested again"));
    if (!m_valueSource)
        return;
    beginRetest();
}

void MainWindow::beginRetest()
{
    // A copy, since the operator may edit the test details while the retest runs. The same copy is
    // handed to finishRetest(), so the tree stays paired with the parameters it was judged by.
    const didarad::model::TestParameters parameters = m_testDetails.testParameters;
    // Without records the former tree is shown again.
    if (m_valueSource->valueCount() == 0) {
        finishRetest(m_testTree, m_testTreeParameters);
        return;
    }
    // Until every record is judged there is no tree to certify.
    m_testTree.reset();
    auto* work = new didarad::standards::Retest(parameters, m_valueSource,
                                                QStringLiteral("the retest of '%1'").arg(recordingName()), this);
    m_retest = work;
    const auto shareDone = [this](int percent) { showStatus(tr("Testing recorded data... %1 %").arg(percent)); };
    // All connections are made before start(), so that no signal is missed if the work reports, or
    // even ends, within that call.
    connect(work, &gui::common::LongWork::started, this, [this, shareDone] {
        log(gui::common::Info, QStringLiteral("Retesting. File='%1'.").arg(m_fileName));
        shareDone(0);
    });
    connect(work, &gui::common::LongWork::progressed, this, shareDone);
    connect(work, &gui::common::LongWork::finished, this,
            [this, work, parameters] { finishRetest(work->tree(), parameters); });
    connect(work, &gui::common::LongWork::failed, this, &MainWindow::retestFailed);
    connect(work, &gui::common::LongWork::givenUp, this, [this](const QString& why) {
        // It has not seen every record: neither shown nor certified.
        m_testTree.reset();
        showStatus(tr("Testing given up"));
        dropWaitingCertificate(QStringLiteral("the retest was given up (%1)").arg(why));
    });
    // Deletion is left to the event loop, so the handlers of this and earlier signals can still
    // use the object, as the one above does to fetch the tree.
    connect(work, &gui::common::LongWork::ended, work, &QObject::deleteLater);
    work->start();
    // The retest may already have ended by now, and then there is no progress left to show.
    if (retestUnderWay())
        m_retestProgress = gui::view::WorkProgress::show(*work, tr("Testing the recording"), tr("Testing recorded data..."),
                                                         *this, this);
}

// Takes over a judged tree, shows it and announces its verdict. A null tree, from a recording
// without records and without a former tree, leaves nothing to announce.
void MainWindow::finishRetest(const QSharedPointer<ICompositeMeasurementTest>& tree,
                              const didarad::model::TestParameters& parameters)
{
    // When there are no records, the argument refers to this very member. Resetting the member
    // before this line would therefore lose the tree that is to be shown.
    m_testTree = tree;
    m_testTreeParameters = parameters;
    if (!m_testTree)
        return;
    const int state = m_testTree->state();
    log(gui::common::Info, QStringLiteral("Test state='%1'.").arg(didarad::common::testStateToString(state)));
    showTestTree(m_testTree);
    announceVerdict(state);
    // From the event loop, once the retest has ended.
    if (std::exchange(m_certificateAfterRetest, false))
        QMetaObject::invokeMethod(this, &MainWindow::makeCertificate, Qt::QueuedConnection);
}

void MainWindow::retestFailed(const QString& error)
{
    // The former tree judged with other parameters: neither shown nor certified any more.
    m_testTree.reset();
    log(gui::common::Error, QStringLiteral("retesting '%1' failed: %2").arg(recordingName(), error));
    showStatus(tr("Not tested: %1").arg(shownText(error)));
    // The waiting certificate is dropped before the box opens, so the request is settled while the
    // operator is still reading the message.
    dropWaitingCertificate(QStringLiteral("the recording cannot be tested"));
    showBox(QMessageBox::Critical, tr("Recording cannot be tested"),
            tr("The recording '%1' cannot be tested with the current test details. Please check the "
               "test parameters in the test information.")
                    .arg(recordingName())
                + QLatin1Char('\n') + logHint());
}

void MainWindow::giveUpRetest(const QString& why)
{
    if (m_retest)
        m_retest->giveUp(why);
}

void MainWindow::dropWaitingCertificate(const QString& why)
{
    // Reading the flag clears it as well: a request is logged as dropped once, and a later retest
    // does not make a certificate that was asked for an earlier one.
    if (std::exchange(m_certificateAfterRetest, false))
        log(gui::common::Info, QStringLiteral("the certificate asked for is not made: %1").arg(why));
}

void MainWindow::giveUpExport(const QString& why)
{
    if (m_export)
        m_export->giveUp(why);
}

// For callers about to release or replace the value source, which both kinds of work read from.
// Work that is not running is passed over.
void MainWindow::giveUpLongWork(const QString& why)
{
    giveUpRetest(why);
    giveUpExport(why);
}

void MainWindow::saveAsFile()
{
    // Refused before a name is asked for.
    if (!testInformationFits())
        return;
    const QString name = chooseFile(FileDialog::Save, tr("Select/input file to save to"),
                                    m_fileName.isEmpty() ? dataDirectory() : m_fileName,
                                    tr("Tarvo data recording files (*.tvr)"));
    if (name.isEmpty())
        return;
    writeRecording(withExtension(name, recordingExtension));
}

void MainWindow::saveFile()
{
    // A window without a recording has no name to save under, so the first save asks for one.
    if (m_fileName.isEmpty()) {
        saveAsFile();
        return;
    }
    writeRecording(m_fileName);
}

// Writes the current test details into a recording, along one of three ways: a new file without
// values when there is no source, a replacement in place, or a copy to another name. The last two
// end by loading the result. True means that the file was written; failures are told to the
// operator here.
bool MainWindow::writeRecording(const QString& fileName)
{
    if (!testInformationFits())
        return false;
    // The values come from the opened file if there is one, else from the recording made by a
    // test. An empty name means that there is neither.
    const QString source = m_recordFile ? m_recordFile->fileName() : m_recording ? m_recording->fileName() : QString();
    const gui::file::EmbeddedObjects embedded{QSharedPointer<didarad::model::TestDetails>::create(m_testDetails)};
    try {
        if (source.isEmpty()) {
            // The connected instrument is asked first; if it gives no valid identity, the one last
            // used stands in.
            gui::common::ScpiIdn idn = m_comController->deviceIdn();
            if (!idn.isValid())
                idn = m_comConnector->lastUsedDeviceIdn();
            // Refers to the copy that goes into the file, so filling in the identity leaves the
            // window's details alone. The cast relies on the list having been built above with
            // test details as its first entry.
            auto& details = static_cast<didarad::model::TestDetails&>(*embedded.first());
            if (!details.instrumentationDetails.testEquipmentDetails.powermeterIdn.isValid())
                details.instrumentationDetails.testEquipmentDetails.powermeterIdn = idn;
            gui::record::RecordFileTools::createFile(
                gui::record::RecordFileTools::createHeader(application().applicationInfo(), idn, embedded), fileName);
            setCurrentFile(fileName);
            setDataDirectory(fileName);
            // The window's details may lack the identity just written to the file. That does not
            // show as a change, because the comparison leaves the instrument out.
            holdTestDetails(fileName);
            return true;
        }
        // Both names are made absolute first: with "/data" as the working folder, "run.tvr" and
        // "/data/run.tvr" are the same file.
        const bool inPlace = QFileInfo(source).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath();
        if (inPlace) {
            // Nothing may read the file while it is replaced.
            giveUpLongWork(QStringLiteral("the recording is saved in its place"));
            clearViews();
            // The source goes before the file it reads through. An empty value source also tells
            // the handler below that the views were cleared and the recording has to be loaded
            // again.
            m_valueSource.reset();
            m_recordFile.reset();
        }
        gui::record::RecordFileTools::copyFile(source, fileName, embedded);
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("saving '%1' failed: %2").arg(fileName, textOf(e)));
        showBox(QMessageBox::Critical, tr("Error saving recording"),
                tr("The recording cannot be saved to '%1'.").arg(fileName) + QLatin1Char('\n')
                    + unwritableFileText(fileName));
        // A copy is written beside its target first: a failed one left the file as it was.
        if (!m_valueSource && QFileInfo::exists(source)) {
            // Loading replaces the window's test details with those in the file, so the typed ones
            // are set aside first and put back afterwards. They then differ from the held ones and
            // still count as unsaved.
            const didarad::model::TestDetails typed = m_testDetails;
            loadFile(source);
            // The file holds the former test information; what the operator typed stays.
            setTestDetails(typed);
        }
        return false;
    }
    // Names the window and the data folder after the file.
    loadFile(fileName);
    return true;
}

void MainWindow::exportData()
{
    if (!m_valueSource) {
        showBox(QMessageBox::Information, tr("Nothing to export"),
                tr("There are no measured values to export. Run a test or load a recording first."));
        return;
    }
    // The proposal is the recording's own name with the other ending, so "/data/day1.tvr" is
    // offered as "/data/day1.csv".
    QString name = chooseFile(FileDialog::Save, tr("Select/input file to export to"), proposedFileName(csvExtension),
                              tr("comma-separated values files (*.csv)"));
    if (name.isEmpty())
        return;
    name = withExtension(name, csvExtension);

    // One at a time: the former one would write the same file.
    giveUpExport(QStringLiteral("another export begins"));
    // The export gets the value source that is current now. Whatever replaces or releases that
    // source later has to give the export up first, as openRecording() and writeRecording() do.
    auto* work = new gui::exporter::FileExport(m_valueSource, name, this);
    m_export = work;
    connect(work, &gui::common::LongWork::finished, this, [this, work, name] {
        log(gui::common::Info, QStringLiteral("the export to '%1' is written: %2 records").arg(name).arg(work->records()));
        // The data folder follows the export once it is written; one that failed or was given up
        // leaves the folder as it was.
        setDataDirectory(name);
    });
    connect(work, &gui::common::LongWork::failed, this, [this, name](const QString& error) {
        log(gui::common::Error, QStringLiteral("exporting to '%1' failed: %2").arg(name, error));
        showBox(QMessageBox::Critical, tr("Error exporting data"),
                tr("The values cannot be exported to '%1'.").arg(name) + QLatin1Char('\n') + unwritableFileText(name));
    });
    connect(work, &gui::common::LongWork::ended, work, &QObject::deleteLater);
    work->start();
    gui::view::WorkProgress::show(*work, tr("Exporting the values"), tr("Exporting recorded data..."), *this, this);
}

} // namespace didarad
