/*
 * Checks a window that lists the program's log: the name it proposes for a copy, how it follows
 * lines as they are logged, and what saving leaves on the disk. The saving test runs from a table
 * whose rows give the file chosen, what lies there beforehand and the answers to the boxes that
 * follow. Those answers are armed before the button is pressed, since the boxes come and go while
 * the press is still being handled. The log is shared by the whole process, so the tests measure
 * it first instead of assuming that it is empty.
 */
#include "gui/common/src/logger.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/uitools/tests/guitestmain.h"
#include "gui/uitools/tests/modalanswer.h"
#include "gui/uitools/tests/testdoor.h"
#include "gui/view/widget/src/logdialog.h"

#include <QFileDialog>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using gui::common::Logger;
using gui::view::LogDialog;
using testsupport::fileContents;
using testsupport::ModalAnswer;
using testsupport::writeFileContents;

namespace {

// Turns a word of the test table into a button. Any word but "Yes" and "No" gives Ok, so a
// misspelt answer does not show up here.
QMessageBox::StandardButton button(const QString& name)
{
    return name == QLatin1String("Yes") ? QMessageBox::Yes : name == QLatin1String("No") ? QMessageBox::No : QMessageBox::Ok;
}

} // namespace

class TestLogDialog : public QObject
{
    Q_OBJECT
private slots:
    void proposedName_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("documents") << "/home/op/Documents" << "/home/op/Documents/log_DidaradTest_2016-06-08_14-05.log";
        QTest::newRow("trailing slash") << "/home/op/" << "/home/op/log_DidaradTest_2016-06-08_14-05.log";
        // An empty directory must still give a usable relative path, hence the "./" in front.
        QTest::newRow("no directory") << "" << "./log_DidaradTest_2016-06-08_14-05.log";
    }

    void proposedName()
    {
        QFETCH(QString, directory);
        QFETCH(QString, proposed);
        // The 59 seconds must be cut off and not rounded: 14:05:59 gives 14-05.
        QCOMPARE(gui::view::proposedLogFileName(directory, QDateTime(QDate(2016, 6, 8), QTime(14, 5, 59))), proposed);
    }

    void showsTheLogAndFollowsIt()
    {
        // Counted before the dialog is built, so that what is already in the log becomes the base
        // of the row counts below.
        const int fileRows = int(Logger::logFileLines().size()) - 1;
        testsupport::TestDoor door;
        LogDialog dialog(nullptr, door);
        QCOMPARE(dialog.size(), QSize(1000, 300));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Log messages"));
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("sendToButton"))->isEnabled());
        auto* view = dialog.findChild<QListView*>(QStringLiteral("logView"));
        QCOMPARE(view->model()->rowCount(), fileRows);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Far more rows than a window 300 pixels high can show, so the last one is visible only if
        // the view has scrolled to it.
        for (int i = 0; i < 300; ++i)
            Logger::instance()->log(gui::common::Info, QStringLiteral("line %1").arg(i));
        QCOMPARE(view->model()->rowCount(), fileRows + 300);
        const QModelIndex last = view->model()->index(fileRows + 299, 0);
        // The row's text has more in front of the message; the last two words, split at spaces,
        // are the message itself.
        QCOMPARE(last.data().toString().section(QLatin1Char(' '), -2), QStringLiteral("line 299"));
        // Tried repeatedly with the event loop running, because the view may scroll some time
        // after the row has come in.
        QTRY_VERIFY(view->viewport()->rect().contains(view->visualRect(last).center()));
        // Without a scroll range the check above would prove nothing.
        QVERIFY(view->verticalScrollBar()->maximum() > 0);
    }

    // The file dialog (and, where it applies, the question after it) is answered as listed.
    void save_data()
    {
        QTest::addColumn<QString>("chosen");       // in a temporary folder; empty: cancelled
        QTest::addColumn<QString>("existing");     // a file there beforehand ("old" inside), or "dir:<name>"
        QTest::addColumn<QStringList>("answers");  // to the windows after the file dialog
        QTest::addColumn<QString>("target");       // the file then holding the log; empty: none
        QTest::addColumn<QString>("asked");        // title of the last window answered
        QTest::newRow("suffix added") << "copy" << "" << QStringList() << "copy.log" << "";
        QTest::newRow("suffix given") << "copy.log" << "" << QStringList() << "copy.log" << "";
        // The suffix is compared with its case: "copy.LOG" does not count as having one and gets
        // ".log" as well.
        QTest::newRow("upper-case suffix") << "copy.LOG" << "" << QStringList() << "copy.LOG.log" << "";
        QTest::newRow("cancelled") << "" << "" << QStringList() << "" << "";
        // The chosen name itself exists, so the question comes from the file dialog and bears that
        // dialog's title.
        QTest::newRow("replaced once the dialog asked") << "old.log" << "old.log" << QStringList{"Yes"} << "old.log"
                                                        << "Select/input file to save to";
        // "old" does not exist when the file dialog looks; "old.log" does once the suffix is
        // added, so a second question with a title of its own must come.
        QTest::newRow("existing after the suffix, replaced") << "old" << "old.log" << QStringList{"Yes"} << "old.log"
                                                             << "Replace file";
        QTest::newRow("existing after the suffix, kept") << "old" << "old.log" << QStringList{"No"} << ""
                                                         << "Replace file";
        // A folder occupies the name "sub.log". Yes agrees to the replacement, the copy then
        // fails, and Ok closes the error box, whose title is the one compared.
        QTest::newRow("not writable") << "sub" << "dir:sub.log" << QStringList{"Yes", "Ok"} << ""
                                      << "Error saving file";
    }

    void save()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, existing);
        QFETCH(QStringList, answers);
        QFETCH(QString, target);
        QFETCH(QString, asked);
        QTemporaryDir dir;
        // "dir:sub.log" loses its first four characters and becomes a folder named "sub.log".
        if (existing.startsWith(QStringLiteral("dir:")))
            QVERIFY(QDir(dir.path()).mkdir(existing.mid(4)));
        else if (!existing.isEmpty())
            QVERIFY(writeFileContents(dir.filePath(existing), "old"));

        testsupport::TestDoor door;
        LogDialog dialog(nullptr, door);
        dialog.show();
        QString proposed;
        // The proposal has to be read before chooseFile() puts another name in its place. An empty
        // name cancels the dialog.
        ModalAnswer file([&](QWidget* window) {
            proposed = static_cast<QFileDialog*>(window)->selectedFiles().value(0);
            testsupport::chooseFile(chosen.isEmpty() ? QString() : dir.filePath(chosen))(window);
        });
        // Held by pointer, so that an answer already armed stays where it is when the vector
        // grows.
        std::vector<std::unique_ptr<ModalAnswer>> later;
        for (const QString& answer : answers)
            later.push_back(std::make_unique<ModalAnswer>(button(answer)));
        dialog.findChild<QPushButton*>(QStringLiteral("saveButton"))->click();

        QCOMPARE(file.title(), QStringLiteral("Select/input file to save to"));
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The name contains the current time, so only its two ends can be compared.
        QVERIFY2(proposed.startsWith(documents + QStringLiteral("/log_DidaradTest_")) && proposed.endsWith(QStringLiteral(".log")),
                 qPrintable(proposed));
        // An answer left over means that an expected box did not come.
        for (const auto& answer : later)
            QVERIFY(answer->answered());
        if (!later.empty())
            QCOMPARE(later.back()->title(), asked);
        if (asked == QLatin1String("Error saving file"))
            QCOMPARE(later.back()->text(), QStringLiteral("Could not copy '%1' to file '%2'.\nPlease choose a folder you may "
                                                          "write to and a disk that is not full.")
                                               .arg(QFileInfo(Logger::logFilePath()).absoluteFilePath(),
                                                    dir.filePath(QStringLiteral("sub.log"))));

        // Read after the saving, so the copy matches only if nothing was logged in between.
        const QByteArray log = fileContents(Logger::logFilePath());
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        // Nothing may have been added. For "old.log" the name is taken off the list and the
        // contents must still be "old"; the folder of the "not writable" row is not listed in the
        // first place, as entryList() is asked for files.
        if (target.isEmpty()) {
            files.removeAll(existing);
            QCOMPARE(files, QStringList());
            if (!existing.isEmpty() && !existing.startsWith(QStringLiteral("dir:")))
                QCOMPARE(fileContents(dir.filePath(existing)), QByteArray("old"));
        } else {
            QCOMPARE(files, QStringList{target});
            QCOMPARE(fileContents(dir.filePath(target)), log);
        }
    }

    void shortcutSaves()
    {
        testsupport::TestDoor door;
        LogDialog dialog(nullptr, door);
        dialog.show();
        // Shortcuts go to the active window, so the keys have to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Cancels the file dialog: that it was answered at all shows that Ctrl+S opened it.
        ModalAnswer file(testsupport::chooseFile(QString()));
        QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(file.answered());
        // Ctrl+C must leave the dialog open.
        QTest::keyClick(&dialog, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(dialog.isVisible());
    }
};

QVN_GUITEST_MAIN(TestLogDialog)
#include "test_logdialog.moc"
