// The remembered device in the user's settings: the input is the text of "lastUsedDevice" (the
// connection parameters as XML); after a zero byte, the text of "lastUsedDeviceIdn". Both are
// stored through the application object into the settings file and read back as a start of the
// program reads them (nothing is connected). Checked: no setting crashes the reading, which takes
// time linear in the setting's length; the file written holds nothing a start would take for
// damage, and its write is not taken for failed; a setting read holds no element nested deeper,
// or with more attributes, than a stored document may; remembered parameters describe themselves,
// are copied equal, and stored again they read back equal.
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/xmlreading.h"

#include "gui/com/hal/src/icomhal.h"
#include "gui/common/src/applicationinfo.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/controller/src/filesettingsproxy.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/controller/src/inidamage.h"

#include <QDomDocument>
#include <QFile>
#include <QSettings>
#include <memory>

namespace {

const QString deviceKey = QStringLiteral("lastUsedDevice");
const QString idnKey = QStringLiteral("lastUsedDeviceIdn");

gui::controller::GuiApplication* application = nullptr;
gui::controller::ComConnector* connector = nullptr;
QString settingsFile;

// The setting as the connector writes it for the parameters.
QString storedText(const gui::com::IConnectionParameters& parameters)
{
    QDomDocument document(QStringLiteral("device"));
    QDomElement root = document.createElement(QStringLiteral("connectionParameters"));
    document.appendChild(root);
    QDomElement element = document.createElement(parameters.tagName());
    parameters.serializeChecked(element);
    root.appendChild(element);
    return QString::fromUtf8(document.toByteArray(1));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    application = fuzzsupport::makeApplication<gui::controller::GuiApplication>(
        "fuzz_settings", gui::common::ApplicationInfo(QStringLiteral("QVN"), QStringLiteral("Didarad"), 1, 8));
    // After the start-up lines: a damaged setting is logged at every read.
    gui::common::Logger::instance()->setLogLevel(gui::common::Fatal);
    connector = new gui::controller::ComConnector(QSharedPointer<gui::controller::ComController>::create());
    settingsFile = QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName())
                       .fileName();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype zero = input.indexOf('\0');
    const QString device = QString::fromUtf8(zero < 0 ? input : input.left(zero));
    application->setSettingValues({{deviceKey, device}, {idnKey, QString::fromUtf8(zero < 0 ? QByteArray() : input.mid(zero + 1))}});
    QFile written(settingsFile);
    FUZZ_CHECK(written.open(QIODevice::ReadOnly), QStringLiteral("the settings file the program wrote cannot be read"));
    const std::optional<gui::controller::IniDamage> damage = gui::controller::iniDamage(written.readAll());
    FUZZ_CHECK(!damage, QStringLiteral("the settings file the program wrote is taken for damaged: ") + (damage ? damage->text() : QString()));
    const std::optional<gui::controller::SettingsFileProblem> problem = application->takeSettingsFileProblem();
    FUZZ_CHECK(!problem, QStringLiteral("a write the program made is taken for failed: ") + (problem ? problem->reason : QString()));

    connector->lastUsedDeviceIdn();
    gui::com::PConnectionParameters remembered;
    fuzzsupport::readInLinearTime(device.size(), QStringLiteral("reading the remembered device"),
                                  [&] { remembered = connector->loadLastUsedDevice(); });
    if (!remembered)
        return 0;
    fuzzsupport::checkReadShape(device, QStringLiteral("the remembered device"));
    const QString description = remembered->describe();

    const std::unique_ptr<gui::com::IConnectionParameters> copy(gui::com::cloneConnectionParameters(*remembered));
    FUZZ_CHECK(copy && copy->equals(*remembered) && remembered->equals(*copy),
               QStringLiteral("the copy of %1 differs").arg(description));

    QString stored;
    try {
        stored = storedText(*remembered);
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, QStringLiteral("%1 cannot be stored: %2").arg(description, QString::fromUtf8(e.what())));
    }
    application->setSettingValue(deviceKey, stored);
    const gui::com::PConnectionParameters again = connector->loadLastUsedDevice();
    FUZZ_CHECK(again && again->equals(*remembered) && again->describe() == description,
               QStringLiteral("%1, stored as\n%2\nreads back as %3")
                   .arg(description, stored, again ? again->describe() : QStringLiteral("nothing")));
    return 0;
}
