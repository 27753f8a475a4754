#pragma once

#include "gui/measurand/src/imeasurandrequest.h"
#include "gui/model/src/configurationmodel.h"
#include "gui/model/src/imodel.h"
#include "gui/storage/src/formattedvaluesource.h"
#include "gui/storage/src/varcurrentvaluesource.h"
#include "gui/uitools/src/dialogdoor.h"
#include "gui/view/widget/src/formproxy.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QTimer>
#include <QWidget>

namespace gui::measurand {
class IMeasurandValidator;
}

namespace gui::view {
class BusyInfo;
}

namespace didarad::view {

// Runs the measuring-ranges form: polls the instrument's voltage and current ranges, their
// lists and usage, shows them in the two combo boxes and bars, and sends both ranges when the
// operator picks one. While a change is pending the form stands still behind a busy notice; the
// change ends when the instrument confirms it, reports a failure (shown in a box through the door
// of the window it serves) or lets the time limit pass (the change is then given up), and then
// polling resumes.
class RangesFormHandler : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultChangeTimeLimitMs = 10000;

    // Puts the usage bars into their placeholders and wires the combo boxes. Throws for a form
    // that lacks one of them.
    RangesFormHandler(QWidget* form, QObject* parent, gui::uitools::IDialogDoor& door);
    ~RangesFormHandler() override;

    // The polling model of this form; the caller registers it with the controller before start().
    gui::model::PModel createModel(gui::measurand::IMeasurandValidator* validator,
                                   QSharedPointer<gui::model::ITimestampHandler> timestampHandler);

    void setChangeTimeLimit(int ms) { m_changeTimer.setInterval(ms); }

public slots:
    // Starts polling and following the records; a second call changes nothing.
    void start();

protected slots:
    void update();
    void handleChangeEvents();

private:
    QList<gui::measurand::PMeasurandRequest> createRequests();
    const gui::measurand::PMeasurandRequest& request(const QString& symbol) const;
    void updateRange(QChar quantity);
    QList<float> rangeValues(QChar quantity) const;
    float rangeToSend(QChar quantity) const;
    void configFailed(const QString& message);
    void configComplete();
    // The form is free again.
    void finishChange();
    // A change that failed is logged with the reason and shown in the operator's words.
    void endChange(const QString& failure, const QString& shown);
    void resume(const QString& failure, const QString& shown);
    QString notSentText() const;
    // The instrument still sends what it measured before the change, after the program stopped
    // waiting for it.
    QString stillSendingText() const;
    static void log(const QString& message);

    QPointer<QWidget> m_form;
    gui::view::FormProxy m_formProxy;
    QSharedPointer<gui::model::ConfigurationModel> m_model;
    QSharedPointer<gui::storage::VarCurrentValueSource> m_valueSource;
    QSharedPointer<gui::storage::FormattedValueSource> m_formattedSource;
    QList<gui::measurand::PMeasurandRequest> m_requests;
    QHash<QString, gui::measurand::PMeasurandRequest> m_requestTable;
    bool m_changing = false;
    QPointer<gui::view::BusyInfo> m_busyInfo;
    QTimer m_changeTimer;
    gui::uitools::IDialogDoor& m_door;
};

} // namespace didarad::view
