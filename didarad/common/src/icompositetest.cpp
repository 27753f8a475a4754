/*
 * Links tests into an owning tree where signals climb to the root and states are gathered from the
 * leaves. addTest() chains a child's failure and stop signals to the parent's own, while a group's
 * state is worked out from its children each time it is asked for. Numeric results and details
 * text are turned into a QVariant or a string only when read.
 */
#include "didarad/common/src/icompositetest.h"

#include <QMetaMethod>

namespace didarad::common {

ICompositeTest::ICompositeTest()
    : QObject(nullptr)
{
}

ICompositeTest::~ICompositeTest()
{
    // A child must not be deleted elsewhere: its destructor does not take it out of this list, so
    // it would be deleted again here.
    for (ICompositeTest* child : std::as_const(m_children))
        delete child;
}

void ICompositeTest::addTest(ICompositeTest* test)
{
    test->m_parentTest = this;
    m_children.append(test);
    connect(test, &ICompositeTest::testFailed, this, &ICompositeTest::testFailed);
    connect(test, &ICompositeTest::stopTests, this, &ICompositeTest::stopTests);
}

ICompositeTest* ICompositeTest::root()
{
    ICompositeTest* node = this;
    while (node->m_parentTest)
        node = node->m_parentTest;
    return node;
}

TestState ICompositeTest::childrenState() const
{
    bool warning = false;
    bool unfinished = false;
    for (const ICompositeTest* child : m_children) {
        switch (child->state()) {
        case Failed:
            // Nothing outranks Failed, so the search can stop; a warning must wait, since a later
            // child may have failed.
            return Failed;
        case Warning:
            warning = true;
            break;
        case Unfinished:
            unfinished = true;
            break;
        default:
            break;
        }
    }
    if (warning)
        return Warning;
    return unfinished ? Unfinished : Ok;
}

void ICompositeTest::setState(TestState state)
{
    // Stored before the signal goes out, so that a directly connected listener already reads the
    // new state.
    m_state = state;
    if (state == Failed)
        emit testFailed();
}

void ICompositeTest::connectNotify(const QMetaMethod& signal)
{
    // Never cleared on a disconnect: emitting to nobody costs time, missing a listener would not
    // be noticed.
    if (signal == QMetaMethod::fromSignal(&ICompositeTest::updated))
        m_updatedWatched = true;
    else if (signal == QMetaMethod::fromSignal(&ICompositeTest::allTestsOk))
        m_allTestsOkWatched = true;
}

QVariant ICompositeTest::result() const
{
    // The type decides which member is current: after a numeric result, m_result may still hold an
    // older value.
    if (m_resultType == QMetaType::fromType<double>())
        return QVariant(m_resultNumber);
    if (m_resultType == QMetaType::fromType<float>())
        return QVariant(float(m_resultNumber));
    return m_result;
}

void ICompositeTest::setResult(const QVariant& result)
{
    if (result.metaType() == QMetaType::fromType<double>()) {
        setResult(result.toDouble());
    } else if (result.metaType() == QMetaType::fromType<float>()) {
        setResult(result.toFloat());
    } else {
        // An invalid type matches neither double nor float, so result() falls through to m_result.
        m_resultType = QMetaType();
        m_result = result;
    }
}

void ICompositeTest::setResult(double result)
{
    m_resultType = QMetaType::fromType<double>();
    m_resultNumber = result;
}

void ICompositeTest::setResult(float result)
{
    m_resultType = QMetaType::fromType<float>();
    m_resultNumber = result;
}

const QString& ICompositeTest::details() const
{
    if (m_detailsStale) {
        m_details = detailsText();
        m_detailsStale = false;
    }
    return m_details;
}

void ICompositeTest::setDetails(const QString& details)
{
    m_details = details;
    // Without this, a pending detailsChanged() would make the next details() replace the text just
    // set.
    m_detailsStale = false;
}

QString ICompositeTest::detailsText() const
{
    // Returning the stored text means that detailsChanged() alters nothing in a class that does
    // not override this.
    return m_details;
}

} // namespace didarad::common
