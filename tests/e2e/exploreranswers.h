#pragma once

// The operator's answers to every box and dialog the program shows on a walk, drawn from the seed
// and the step, and what a box must never show: internals (source positions, streams, models,
// exceptions) or a name left empty. The test information dialog must drop characters XML cannot
// hold as they are typed or pasted.
#include "gui/uitools/tests/modalanswer.h"
#include "tests/e2e/explorerjudge.h"
#include "tests/e2e/explorerlab.h"
#include "tests/e2e/explorersessionend.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QFileDialog;
class QMessageBox;
class QWidget;

namespace explorer {

class Answers
{
public:
    Answers(Lab& lab, Judge& judge, SessionEnd& sessionEnd)
        : m_lab(lab), m_judge(judge), m_sessionEnd(sessionEnd), m_boxRandom(lab.seed)
    {
    }

    // One answer is always armed; each answered window arms the next.
    void arm();
    // The answers of a step are drawn anew for each step.
    void beginStep(int index) { m_boxRandom = Random(m_lab.seed * 1000003ull + quint64(index)); }

    // How the operator answers the box of a link the step broke; forgotten when none came.
    void answerLossWith(AfterLoss answer) { m_lossAnswer = answer; }
    void forgetLossAnswer() { m_lossAnswer.reset(); }
    // The boxes of lost links so far.
    int lossBoxes() const { return m_lossBoxes; }
    int windowsAnswered() const { return m_windowsAnswered; }
    // The message boxes answered so far, as "title: text".
    const QStringList& boxes() const { return m_boxes; }

private:
    bool leavesOpen(const QWidget* window) const;
    void answer(QWidget* box);
    void answerMessage(QMessageBox* box);
    void answerTestInformation(QDialog* dialog);
    void answerRanges(QDialog* dialog);
    void changeRange(QDialog* dialog, int choice);
    void answerFileDialog(QFileDialog* dialog);

    Lab& m_lab;
    Judge& m_judge;
    SessionEnd& m_sessionEnd;
    Random m_boxRandom;
    std::vector<std::unique_ptr<testsupport::ModalAnswer>> m_answers;
    int m_retries = 0;
    int m_windowsAnswered = 0;
    QStringList m_boxes;
    std::optional<AfterLoss> m_lossAnswer;
    int m_lossBoxes = 0;
};

} // namespace explorer
