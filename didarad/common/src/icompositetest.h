#pragma once

#include "didarad/common/src/teststate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace didarad::common {

// A node of the test tree. A node owns its children (not through QObject parenthood) and
// repeats their failures and stop requests, so that listeners only watch the root.
class ICompositeTest : public QObject
{
    Q_OBJECT
    // The power result of the run in W, published on the root by the power limits tests and
    // read by the certificate with property("p_result"); invalid while there is none. A declared
    // property, so that publishing it on every record costs no allocation and no event.
    Q_PROPERTY(QVariant p_result READ result WRITE setResult)

public:
    ICompositeTest();
    // Deletes the children in list order.
    ~ICompositeTest() override;

    ICompositeTest(const ICompositeTest&) = delete;
    ICompositeTest& operator=(const ICompositeTest&) = delete;

    // The display name, translated in the concrete class's context.
    virtual QString name() const = 0;

    // Takes ownership of the child and repeats its testFailed() and stopTests().
    virtual void addTest(ICompositeTest* test);
    const QList<ICompositeTest*>& children() const { return m_children; }
    ICompositeTest* parentTest() const { return m_parentTest; }
    bool isRoot() const { return m_parentTest == nullptr; }
    ICompositeTest* root();

    // A leaf's own state; a group's is its children's: Failed over Warning over Unfinished
    // over Ok (the group's own state is then ignored).
    TestState state() const { return m_children.isEmpty() ? m_state : childrenState(); }
    // Failed emits testFailed(), each time, also when the state was Failed already.
    void setState(TestState state);

    // The text shown beside the state. Tests that show numbers keep the numbers and build the
    // text here, when it is read, so that judging a record builds no text.
    const QString& details() const;

    QVariant result() const;
    void setResult(const QVariant& result);
    // The same without building a QVariant on every record.
    void setResult(double result);
    void setResult(float result);

signals:
    void updated();
    void testFailed();
    void stopTests();
    void allTestsOk();

protected:
    // Whether anything was ever connected to updated() or allTestsOk(): a node nobody watches
    // need not emit them for every record.
    bool isUpdatedWatched() const { return m_updatedWatched; }
    bool isAllTestsOkWatched() const { return m_allTestsOkWatched; }
    void connectNotify(const QMetaMethod& signal) override;

    void setDetails(const QString& details);
    // The numbers the text shows have changed: the next details() asks detailsText().
    void detailsChanged() { m_detailsStale = true; }
    virtual QString detailsText() const;

private:
    TestState childrenState() const;

    QList<ICompositeTest*> m_children;
    ICompositeTest* m_parentTest = nullptr;
    TestState m_state = Unfinished;
    mutable bool m_detailsStale = false;
    bool m_updatedWatched = false;
    bool m_allTestsOkWatched = false;
    mutable QString m_details;
    // A double or float result is kept as a number; any other kind as the QVariant.
    QMetaType m_resultType;
    double m_resultNumber = 0.0;
    QVariant m_result;
};

} // namespace didarad::common
