#include "didarad/standards/src/retest.h"

#include "didarad/common/src/teststate.h"
#include "didarad/standards/src/testbuilderfactory.h"

#include <memory>

namespace didarad::standards {

Retest::Retest(const didarad::model::TestParameters& parameters, QSharedPointer<gui::storage::IMeasuringValueSource> source,
               const QString& what, QObject* parent)
    : LongWork(what, source->valueCount(), parent)
    , m_parameters(parameters)
    , m_source(std::move(source))
{
}

ICompositeMeasurementTest* Retest::createTree(const didarad::model::TestParameters& parameters,
                                              const gui::storage::IMeasuringValueSource& source)
{
    std::unique_ptr<ICompositeMeasurementTest> root(createTests(parameters));
    // Records the tree could not read would stop it at the first of them; without records
    // there is nothing it could misjudge.
    if (source.valueCount() > 0)
        root->checkValueSource(source);
    return root.release();
}

void Retest::prepare()
{
    m_tree.reset(createTree(m_parameters, *m_source));
}

size_t Retest::advance(size_t first, size_t count)
{
    if (m_allOk)
        return 0;
    ICompositeMeasurementTest& root = *m_tree;
    const gui::storage::IMeasuringValueSource& source = *m_source;
    for (size_t tested = 0; tested < count;) {
        root.test(source, first + tested++);
        // Only a tree that is wholly Ok ends the retest early.
        if (root.state() == didarad::common::Ok) {
            m_allOk = true;
            return tested;
        }
    }
    return count;
}

void Retest::complete()
{
    m_source.reset();
}

void Retest::abandon() noexcept
{
    m_source.reset();
}

} // namespace didarad::standards
