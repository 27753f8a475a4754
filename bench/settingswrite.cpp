// One setting written to a settings file as a lab's program keeps it (a remembered instrument, its
// identification, the recordings folder, two instruments' own settings, a few notes of the last
// session and the preferences): through the program's settings access, which checks what it wrote
// against what QSettings reads of the file, against the same write by a bare QSettings. Also the
// judgement of that file alone as at a start, and of the same file damaged by a '#' comment with
// one quote. The folder lies in memory where the system has one, as the disk's own time is no part
// of what is measured. Goal: the program's write of a new value within 4 times the bare one.
#include "gui/common/src/logger.h"
#include "gui/controller/src/filesettingsproxy.h"
#include "gui/controller/src/inidamage.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const QVariantMap& keptSettings()
{
    static const QVariantMap settings{
        {QStringLiteral("lastUsedDevice"), QStringLiteral("<?xml version=\"1.0\"?>\n<connectionParameters>\n <connectionParametersTCP "
                                                          "hostAddress=\"analyzer.lab\" port=\"5025\"/>\n</connectionParameters>\n")},
        {QStringLiteral("lastUsedDeviceIdn"), QStringLiteral("QVN,TarvoP7,7,4.2\n")},
        {QStringLiteral("paths/datadir"), QStringLiteral("/home/lab/Messungen")},
        {QStringLiteral("savedConfiguration/instruments/QVN_2CTarvoP7_2C7_2C4.2"), QStringLiteral("0200000001000000-1a2b3c4d")},
        {QStringLiteral("savedConfiguration/instruments/QVN_2CTarvoP9_2C9_2C1.0"), QStringLiteral("0300000002000000-5e6f7a8b")},
        {QStringLiteral("lastSession/keptTestInformation/_2Fr_2Fa.tvr"), QStringList{"/r/a.unsaved.tvr", "/r/a.tvr"}},
        {QStringLiteral("lastSession/stoppedTests/_2Fr_2Fb.tvr"), QStringList{"/r/b.tvr", "/r/b.tvr"}},
        {QStringLiteral("settings/lang"), 42},
        {QStringLiteral("settings/user/saveandrestoreconfig"), true},
        {QStringLiteral("settings/user/stoponfail"), true},
    };
    return settings;
}

struct Home
{
    Home()
        : folder((QFileInfo(QStringLiteral("/dev/shm")).isDir() ? QStringLiteral("/dev/shm") : QDir::tempPath())
                 + QStringLiteral("/bench-settings-XXXXXX"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("Qvn"));
        QCoreApplication::setApplicationName(QStringLiteral("Didarad"));
        gui::common::Logger::setLogDirectory(folder.path());
        path = folder.path() + QStringLiteral("/Qvn/Didarad.ini");
        QSettings settings(path, QSettings::IniFormat);
        for (auto value = keptSettings().cbegin(); value != keptSettings().cend(); ++value)
            settings.setValue(value.key(), value.value());
    }
    QByteArray bytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir folder;
    QString path;
};

Home& home()
{
    static Home home;
    return home;
}

void BM_BareWrite(benchmark::State& state)
{
    QSettings settings(home().path, QSettings::IniFormat);
    int value = 0;
    for (auto _ : state) {
        settings.setValue(QStringLiteral("paths/datadir"), QStringLiteral("/home/lab/Messungen/%1").arg(++value));
        settings.sync();
    }
}
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMicrosecond);

// A preference switched on and off: the program has judged both files before.
void BM_ProgramWriteToggled(benchmark::State& state)
{
    home();
    gui::controller::FileSettingsProxy settings;
    bool value = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.setValue(QStringLiteral("settings/user/stoponfail"), value = !value));
}
BENCHMARK(BM_ProgramWriteToggled)->Unit(benchmark::kMicrosecond);

// A new recordings folder each time: a line the program has not judged before.
void BM_ProgramWrite(benchmark::State& state)
{
    home();
    gui::controller::FileSettingsProxy settings;
    int value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            settings.setValue(QStringLiteral("paths/datadir"), QStringLiteral("/home/lab/Messungen/%1").arg(++value)));
}
BENCHMARK(BM_ProgramWrite)->Unit(benchmark::kMicrosecond);

// The file, with every value new each time, judged as at a start.
void judgeEachRound(benchmark::State& state, const QByteArray& bytes)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray fresh = bytes;
        fresh.replace("=", "=" + QByteArray::number(++round));
        state.ResumeTiming();
        benchmark::DoNotOptimize(gui::controller::iniDamage(fresh));
    }
}

void BM_JudgeAtStart(benchmark::State& state)
{
    judgeEachRound(state, home().bytes());
}
BENCHMARK(BM_JudgeAtStart)->Unit(benchmark::kMicrosecond);

// The same, with a '#' comment with one quote that takes the lines after it.
void BM_JudgeDamagedAtStart(benchmark::State& state)
{
    QByteArray bytes = home().bytes();
    bytes.insert(bytes.indexOf("[paths]"), "# lab PC 3, 19\" rack\n");
    judgeEachRound(state, bytes);
}
BENCHMARK(BM_JudgeDamagedAtStart)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
