#pragma once

#include "didarad/common/src/teststate.h"

#include <QCoreApplication>
#include <QString>

namespace didarad::standards {

// How a power limits test judges the power it compares with the regulation limit: the mean of
// its records, or the direct method's result. A current connected the wrong way round makes every
// reading negative, and a mean below -0.01 W (the absolute uncertainty allowed below 0.5 W) is
// taken for that, never for a pass: the test then takes the state it takes above the limit.
class PowerLimit
{
    Q_DECLARE_TR_FUNCTIONS(didarad::standards::PowerLimit)

public:
    // Which side of the limit a power equal to it lies on.
    enum class AtTheLimit { Passes, IsAbove };
    // "average power 0.43 W < 0.5 W", the limit in general format; or "0.43 W < 0.50 W", both
    // with two decimals and not translated.
    enum class Wording { AveragePower, Power };

    // `above`: the test's state above the limit.
    PowerLimit(float limit, didarad::common::TestState above, AtTheLimit atTheLimit, Wording wording);

    // `compared` as the test compares it with the limit, `shown` as its text shows it (a mean
    // compared in single precision is shown as summed). Returns the test's state.
    didarad::common::TestState judge(double compared, double shown);

    bool isJudged() const { return m_verdict != Verdict::None; }
    // Of the latest judgement; empty before the first, when nothing has been compared.
    QString text() const;

private:
    enum class Verdict { None, Below, Above, Negative };

    float m_limit;
    didarad::common::TestState m_above;
    AtTheLimit m_atTheLimit;
    Wording m_wording;
    Verdict m_verdict = Verdict::None;
    double m_shown = 0.0;
};

} // namespace didarad::standards
