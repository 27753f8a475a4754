// 100,000 log lines into the log dialog while it is shown, with the events processed after every
// 100 lines (as a busy program would), against the same lines appended to a bare
// QStringListModel that nothing shows. Goals: the dialog within 3 times the bare model, and its
// last 10,000 lines at most 1.25 times as costly as its first 10,000 (the display must not
// slow down as the log grows).
#include "gui/common/src/logger.h"
#include "gui/view/model/src/logmodel.h"
#include "gui/uitools/tests/testdoor.h"
#include "gui/view/widget/src/logdialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>
#include <vector>

namespace {

constexpr int kLines = 100000;
constexpr int kBatch = 100;
constexpr int kEdge = 10000;

const std::vector<QString>& lines()
{
    static const std::vector<QString> all = [] {
        std::vector<QString> v;
        v.reserve(kLines);
        for (int i = 0; i < kLines; ++i)
            v.push_back(QStringLiteral("[2026-12-12 10:%1:%2.%3] [Info] measured record %4 appended to the recording")
                            .arg((i / 60000) % 60, 2, 10, QLatin1Char('0'))
                            .arg((i / 1000) % 60, 2, 10, QLatin1Char('0'))
                            .arg(i % 1000, 3, 10, QLatin1Char('0'))
                            .arg(i));
        return v;
    }();
    return all;
}

// Feeds every line through `append`, processing events after each batch; returns the times of
// the first and of the last kEdge lines in ms.
template <typename Append>
std::pair<double, double> feed(Append append)
{
    QElapsedTimer timer;
    double first = 0, last = 0;
    timer.start();
    const std::vector<QString>& all = lines();
    for (int i = 0; i < kLines; ++i) {
        if (i == kLines - kEdge)
            timer.restart();
        append(all[size_t(i)]);
        if ((i + 1) % kBatch == 0)
            QCoreApplication::processEvents();
        if (i + 1 == kEdge)
            first = double(timer.nsecsElapsed()) / 1e6;
    }
    last = double(timer.nsecsElapsed()) / 1e6;
    return {first, last};
}

void report(benchmark::State& state, double first, double last)
{
    state.counters["first10k_ms"] = benchmark::Counter(first, benchmark::Counter::kAvgIterations);
    state.counters["last10k_ms"] = benchmark::Counter(last, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

void BM_Baseline_StringListModel(benchmark::State& state)
{
    lines();
    double first = 0, last = 0;
    for (auto _ : state) {
        QStringListModel model;
        const auto [f, l] = feed([&model](const QString& line) {
            const int row = model.rowCount();
            model.insertRows(row, 1);
            model.setData(model.index(row), line, Qt::EditRole);
        });
        first += f;
        last += l;
    }
    report(state, first, last);
}
BENCHMARK(BM_Baseline_StringListModel)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LogDialog_Shown(benchmark::State& state)
{
    lines();
    double first = 0, last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::TestDoor door;
    gui::view::LogDialog dialog(nullptr, door);
        dialog.show();
        QCoreApplication::processEvents();
        auto* model = qobject_cast<gui::view::LogModel*>(
            dialog.findChild<QListView*>(QStringLiteral("logView"))->model());
        state.ResumeTiming();
        const auto [f, l] = feed([model](const QString& line) { model->onLogMessageAdded(line); });
        first += f;
        last += l;
    }
    report(state, first, last);
}
BENCHMARK(BM_LogDialog_Shown)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the dialog pays once per display interval with 100,000 lines: the layout of all rows, the
// scroll to the end and the repaint, for one new line. CPU time; the wait for the interval
// costs none.
void BM_LogDialog_FollowOnceAt100k(benchmark::State& state)
{
    testsupport::TestDoor door;
    gui::view::LogDialog dialog(nullptr, door);
    dialog.show();
    auto* view = dialog.findChild<QListView*>(QStringLiteral("logView"));
    auto* model = qobject_cast<gui::view::LogModel*>(view->model());
    for (const QString& line : lines())
        model->onLogMessageAdded(line);
    int n = 0;
    for (auto _ : state) {
        model->onLogMessageAdded(QStringLiteral("one more line %1").arg(++n));
        const QModelIndex last = model->index(model->rowCount() - 1);
        while (!view->viewport()->rect().contains(view->visualRect(last).center()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_LogDialog_FollowOnceAt100k)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir logDirectory;
    gui::common::Logger::setLogDirectory(logDirectory.path());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
