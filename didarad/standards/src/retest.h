#pragma once

#include "didarad/model/src/testparameters.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "gui/common/src/longwork.h"
#include "gui/storage/src/imeasuringvaluesource.h"

#include <QSharedPointer>

namespace didarad::standards {

// The records of a source judged again by a new tree of the test parameters, from the first on,
// a slice at a time (gui::common::LongWork), as a test judges them live: record by record into
// one tree. It needs no more once the whole tree is Ok. Once it has ended it holds the source no
// more: the source's file may go before the retest is deleted.
class Retest : public gui::common::LongWork
{
public:
    Retest(const didarad::model::TestParameters& parameters, QSharedPointer<gui::storage::IMeasuringValueSource> source,
           const QString& what, QObject* parent = nullptr);

    // A tree of the parameters that can judge the source; the caller owns it. Throws what refuses
    // the parameters, or a record the tree could not read.
    static ICompositeMeasurementTest* createTree(const didarad::model::TestParameters& parameters,
                                                 const gui::storage::IMeasuringValueSource& source);

    // Built when the work starts; it has judged every record it needed once the work has finished.
    QSharedPointer<ICompositeMeasurementTest> tree() const { return m_tree; }

protected:
    void prepare() override;
    size_t advance(size_t first, size_t count) override;
    void complete() override;
    void abandon() noexcept override;

private:
    didarad::model::TestParameters m_parameters;
    QSharedPointer<gui::storage::IMeasuringValueSource> m_source;
    QSharedPointer<ICompositeMeasurementTest> m_tree;
    bool m_allOk = false;
};

} // namespace didarad::standards
