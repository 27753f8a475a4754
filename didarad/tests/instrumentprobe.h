/*
 * Writes and reads an instrument's settings through a ConfigurationModel and turns the
 * asynchronous answer into a plain return value, waiting up to 60 s for the model's signal. The
 * device type selects a configurator, whose measurands go into the model before the controller
 * gets it; then the transfer is started. The free functions borrow a controller and attach a model
 * for one call, while Probe owns its controller and keeps one model attached. Failure comes back
 * as false from writing and as a one-item list with the reason from reading.
 */
#pragma once

// The four settings a standby test writes, read from or written to an instrument over a
// connection of the test's own, or through the window's connection as another program part would.

#include "didarad/hal/src/tarvoconfiguratorfactory.h"
#include "gui/common/src/configvariant.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/model/src/configurationmodel.h"
#include "gui/model/tests/modeltestsupport.h"

#include <QSharedPointer>
#include <QSignalSpy>
#include <QStringList>
#include <memory>

namespace testsupport {

// Keeps the order of the values, so two lists can be compared item by item and a mismatch shows
// readable text.
inline QStringList configTexts(const QList<gui::common::ConfigVariant>& values)
{
    QStringList list;
    for (const gui::common::ConfigVariant& value : values)
        list << gui::common::printConfigVariant(value);
    return list;
}

// What a test without a shunt writes into the instrument.
inline QList<gui::common::ConfigVariant> testSettings(int tarvoType)
{
    const std::unique_ptr<didarad::hal::ITarvoConfigurator> configurator(
        didarad::hal::TarvoConfiguratorFactory::create(tarvoType, QVariant()));
    return configurator->configValues();
}

// Writes the settings through the controller's connection; true when the instrument took them.
inline bool writeThrough(gui::controller::ComController* controller, const QList<gui::common::ConfigVariant>& values)
{
    // Connect the controller first: its device type selects both the configurator and the model's
    // handler.
    const std::unique_ptr<didarad::hal::ITarvoConfigurator> configurator(
        didarad::hal::TarvoConfiguratorFactory::create(controller->deviceType(), QVariant()));
    auto model = QSharedPointer<gui::model::ConfigurationModel>::create(handlerFor(gui::common::TarvoType(controller->deviceType())));
    model->setMeasurands(configurator->measurands());
    controller->addModel(QStringLiteral("writer"), model);
    QSignalSpy done(model.data(), &gui::model::ConfigurationModel::configComplete);
    model->configureDevice(values);
    // wait() runs an event loop and counts just signals that arrive during it. A timeout gives
    // false, and so does a completed transfer that the model marks as failed.
    const bool written = done.wait(60000) && !model->lastConfigFailed();
    // Runs after success and failure alike, so the borrowed controller does not keep the temporary
    // model.
    controller->removeModel(QStringLiteral("writer"));
    return written;
}

// Reads the settings through the controller's connection, as another program part would.
inline QStringList readThrough(gui::controller::ComController* controller)
{
    // The reason takes the place of the settings, so a caller's comparison fails with a message
    // that explains itself.
    if (!controller->isConnected())
        return {QStringLiteral("not connected")};
    const std::unique_ptr<didarad::hal::ITarvoConfigurator> configurator(
        didarad::hal::TarvoConfiguratorFactory::create(controller->deviceType(), QVariant()));
    auto model = QSharedPointer<gui::model::ConfigurationModel>::create(handlerFor(gui::common::TarvoType(controller->deviceType())));
    model->setMeasurands(configurator->measurands());
    controller->addModel(QStringLiteral("reader"), model);
    QSignalSpy saved(model.data(), &gui::model::ConfigurationModel::saveComplete);
    model->saveConfiguration();
    const bool read = saved.wait(60000) && !model->lastConfigFailed();
    controller->removeModel(QStringLiteral("reader"));
    // The shared pointer still holds the model after its removal from the controller, so the saved
    // values can be read here.
    return read ? configTexts(model->savedValues()) : QStringList{QStringLiteral("read failed")};
}

// The constructor connects once and does not retry; test `model` or the result of read() to learn
// whether it succeeded.
class Probe
{
public:
    explicit Probe(const gui::com::IConnectionParameters& parameters)
    {
        controller.setupCommunication(parameters);
        // Leaves `model` null, which read() and write() take as the sign that there is no
        // connection.
        if (!controller.isConnected())
            return;
        const std::unique_ptr<didarad::hal::ITarvoConfigurator> configurator(
            didarad::hal::TarvoConfiguratorFactory::create(controller.deviceType(), QVariant()));
        model = QSharedPointer<gui::model::ConfigurationModel>::create(handlerFor(gui::common::TarvoType(controller.deviceType())));
        model->setMeasurands(configurator->measurands());
        controller.addModel(QStringLiteral("probe"), model);
    }

    QStringList read()
    {
        if (!model)
            return {QStringLiteral("not connected")};
        // A new spy for each call, so signals from an earlier read are not counted.
        QSignalSpy saved(model.data(), &gui::model::ConfigurationModel::saveComplete);
        model->saveConfiguration();
        if (!saved.wait(60000) || model->lastConfigFailed())
            return {QStringLiteral("read failed")};
        return texts(model->savedValues());
    }

    bool write(const QList<gui::common::ConfigVariant>& values)
    {
        if (!model)
            return false;
        QSignalSpy done(model.data(), &gui::model::ConfigurationModel::configComplete);
        model->configureDevice(values);
        return done.wait(60000) && !model->lastConfigFailed();
    }

    // Static, so expected values can be put into the form read() returns without a connection.
    static QStringList texts(const QList<gui::common::ConfigVariant>& values) { return configTexts(values); }

    gui::controller::ComController controller;
    // Declared after the controller, so this reference is released before the controller is
    // destroyed.
    QSharedPointer<gui::model::ConfigurationModel> model;
};

} // namespace testsupport
