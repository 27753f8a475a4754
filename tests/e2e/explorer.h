#pragma once

// One walk in this process: the lab set up, the steps of its plan taken as the operator and the
// instruments take them, each judged, and at the end, with the instruments answering again, a
// test that must run.
#include "tests/e2e/exploreranswers.h"
#include "tests/e2e/explorerjudge.h"
#include "tests/e2e/explorerlab.h"
#include "tests/e2e/explorersessionend.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QDialog;
class QSignalSpy;

namespace explorer {

class Explorer : public QObject
{
public:
    // The walk of `count` steps of the seed, from step `from` on.
    Explorer(quint64 seed, int count, int from)
        : m_lab(seed, count), m_judge(m_lab), m_sessionEnd(m_lab), m_answers(m_lab, m_judge, m_sessionEnd), m_from(from)
    {
    }

    // Empty when every check held.
    QString run();

private:
    bool setUp();
    void startProgram();
    void programEnded();
    void waitForTheStartsConnection();
    void onLog(const QString& line);

    void perform(const Step& step);
    void doubleClick(const Step& step);
    void breakLink(const Step& step);
    QDialog* searchDialog() const;
    void search(const Step& step);
    // False when the operator did not press Connect; `beforeConnect` runs just before.
    bool finishSearch(const Step& step, QSignalSpy& ended, const std::function<void()>& beforeConnect = {});
    void followLabelLink(const Step& step);
    void closeProgram();
    void endSession(const Step& step);
    void askToEnd(const Step& step, bool blocked);
    void endSessionInRanges(const Step& step);
    void startAgain();
    bool connectAtTheEnd();
    void finish();

    Lab m_lab;
    Judge m_judge;
    SessionEnd m_sessionEnd;
    Answers m_answers;
    int m_from = 0;
    QTimer m_ticker;
    // The program started (again) has connected the last used device or given up.
    bool m_startAttemptOver = false;
};

} // namespace explorer
