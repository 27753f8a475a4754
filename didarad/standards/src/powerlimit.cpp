/*
 * Compares a power with a limit and keeps the outcome, so that the wording can be asked for later
 * without comparing again. judge() stores the verdict and the number to show, and text() only
 * reads them, so the text belongs to the latest judgement.
 */
#include "didarad/standards/src/powerlimit.h"

#include "didarad/standards/src/numbertexts.h"

namespace didarad::standards {

using didarad::common::Ok;
using didarad::common::TestState;

namespace {

constexpr double lowestReading = -0.01;

} // namespace

PowerLimit::PowerLimit(float limit, TestState above, AtTheLimit atTheLimit, Wording wording)
    : m_limit(limit)
    , m_above(above)
    , m_atTheLimit(atTheLimit)
    , m_wording(wording)
{
}

TestState PowerLimit::judge(double compared, double shown)
{
    m_shown = shown;
    // The limit is widened to double, not the power narrowed to float. A limit of 0.1f becomes
    // about 0.1000000015 here, so a power of 0.1 in double precision lies below it.
    const double limit = m_limit;
    // A NaN fails every comparison: it passes where a power equal to the limit passes.
    if (compared < lowestReading)
        m_verdict = Verdict::Negative;
    else if (m_atTheLimit == AtTheLimit::Passes)
        m_verdict = compared > limit ? Verdict::Above : Verdict::Below;
    else
        m_verdict = limit > compared ? Verdict::Below : Verdict::Above;
    // A negative power takes the same state as one above the limit; only text() tells the two
    // apart.
    return m_verdict == Verdict::Below ? Ok : m_above;
}

QString PowerLimit::text() const
{
    const QString shown = texts::fixed2(m_shown);
    switch (m_verdict) {
    case Verdict::None:
        return QString();
    case Verdict::Negative:
        return m_wording == Wording::Power
                   ? tr("%1 W is negative: check the current connection").arg(shown)
                   : tr("average power %1 W is negative: check the current connection").arg(shown);
    case Verdict::Below:
        return m_wording == Wording::Power ? QStringLiteral("%1 W < %2 W").arg(shown, texts::fixed2(m_limit))
                                           : tr("average power %1 W < %2 W").arg(shown, texts::general(m_limit));
    case Verdict::Above:
        break;
    }
    return m_wording == Wording::Power ? QStringLiteral("%1 W > %2 W").arg(shown, texts::fixed2(m_limit))
                                       : tr("average power %1 W > %2 W").arg(shown, texts::general(m_limit));
}

} // namespace didarad::standards
