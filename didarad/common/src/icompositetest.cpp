#include "didarad/common/src/icompositetest.h"

namespace didarad::common {

ICompositeTest::ICompositeTest()
    : QObject(nullptr)
{
}

ICompositeTest::~ICompositeTest()
{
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

TestState ICompositeTest::state() const
{
    if (m_children.isEmpty())
        return m_state;
    bool warning = false;
    bool unfinished = false;
    for (const ICompositeTest* child : m_children) {
        switch (child->state()) {
        case Failed:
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
    m_state = state;
    if (state == Failed)
        emit testFailed();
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
    m_detailsStale = false;
}

QString ICompositeTest::detailsText() const
{
    return m_details;
}

} // namespace didarad::common
