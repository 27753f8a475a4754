#pragma once

// main() for GUI tests: QVN_GUITEST_MAIN(TestClass) in place of QTEST_MAIN;
// QVN_GUITEST_MAIN_AS(TestClass, info) runs under another identity (an ApplicationInfo).
//
// Before the test object is built, it
// - points HOME and the XDG folders at a new temporary folder (removed at the end), so settings
//   start empty, the log file "qvn.log" and the documents folder ($HOME/Documents, created) are
//   the test's own, and nothing touches the real home, also when the test is run by hand; a child
//   of a test may share the test's settings (sharedConfigVariable);
// - uses the offscreen platform unless QT_QPA_PLATFORM says otherwise;
// - builds the GuiApplication with the identity testOrganizationName / testApplicationName,
//   version 1.08, in English, with the C locale as the default locale;
// - starts the modal-window watch of modalanswer.h.
// GuiApplication::pathInApplicationDir() is the build's bin folder, where dialogs/ is copied.

#include "gui/common/src/applicationinfo.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/uitools/tests/modalanswer.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace testsupport {

// Set for a child process of a test, the test's own XDG_CONFIG_HOME: the child shares its settings
// file, as a second copy of the program shares the user's.
inline constexpr char sharedConfigVariable[] = "QVN_TEST_SHARED_CONFIG_HOME";

inline const QString testOrganizationName = QStringLiteral("QVN Test");
inline const QString testApplicationName = QStringLiteral("DidaradTest");

// The per-user folders of this process, in a temporary folder.
class TestHome
{
public:
    TestHome()
    {
        const QString home = dir.path();
        for (const char* sub : {"config", "data", "cache", "runtime", "Documents"})
            QDir(home).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(home));
        const QByteArray shared = qgetenv(sharedConfigVariable);
        qputenv("XDG_CONFIG_HOME", shared.isEmpty() ? QFile::encodeName(home + QStringLiteral("/config")) : shared);
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/cache")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
    }

    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

template <typename TestObject>
int runGuiTest(int argc, char** argv,
               const gui::common::ApplicationInfo& info = gui::common::ApplicationInfo(testOrganizationName,
                                                                                       testApplicationName, 1, 8))
{
    TestHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gui::controller::GuiApplication app(argc, argv, info);
    app.loadTranslation(QLocale::English);
    QLocale::setDefault(QLocale::c());
    watchModalWindows();
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace testsupport

#define QVN_GUITEST_MAIN(TestObject)                                                                \
    int main(int argc, char** argv)                                                                 \
    {                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                  \
        return testsupport::runGuiTest<TestObject>(argc, argv);                                     \
    }

#define QVN_GUITEST_MAIN_AS(TestObject, info)                                                       \
    int main(int argc, char** argv)                                                                 \
    {                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                  \
        return testsupport::runGuiTest<TestObject>(argc, argv, info);                               \
    }
