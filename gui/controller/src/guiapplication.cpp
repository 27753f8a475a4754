#include "gui/controller/src/guiapplication.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/filepath.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/tarvodatatypes.h"
#include "gui/controller/src/filesettingsproxy.h"

#include <QFile>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

namespace gui::controller {

using gui::common::Logger;

namespace {

const char* const makerDomain = "qvn.de";
const char* const catalogueName = "zirezer_uz";
// Qt's own German texts; Debian installs the catalogue with qt6-translations-l10n.
const char* const qtCatalogueName = "qtbase_de";

void logLine(int level, const QString& message)
{
    Logger::instance()->log(level, message);
}

// The last words of the process: nothing may stop it from ending after them.
[[noreturn]] void endAfterException(QObject* receiver, const char* what)
{
    try {
        const char* className = receiver ? receiver->metaObject()->className() : "";
        const QString objectName = receiver ? receiver->objectName() : QString();
        logLine(gui::common::Fatal, QStringLiteral("exception in %1 object %2: '%3'")
                                        .arg(QString::fromLatin1(className), objectName, QString::fromUtf8(what)));
    } catch (...) {
    }
    // The line is flushed by the logger. exit() would run static destructors while a
    // communication thread may still use them; this may even run in that thread.
    std::_Exit(42);
}

bool isGerman(QLocale::Language language)
{
    return language == QLocale::German || language == QLocale::SwissGerman || language == QLocale::LowGerman;
}

// The system's own where it speaks the language; else standard German, in Switzerland's form
// for Swiss German.
QLocale germanLocale(QLocale::Language language)
{
    if (QLocale::system().language() == language)
        return QLocale::system();
    return QLocale(QLocale::German, language == QLocale::SwissGerman ? QLocale::Switzerland : QLocale::Germany);
}

// The language "-lang" chooses, read as applyLanguageOption reads it: its first occurrence, and
// only with an argument after it.
std::optional<QLocale::Language> optionLanguage(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-lang") != 0)
            continue;
        if (i + 1 >= argc)
            return std::nullopt;
        return QLocale(QString::fromLocal8Bit(argv[i + 1])).language();
    }
    return std::nullopt;
}

// "settings/lang" from the file FileSettingsProxy opens.
std::optional<QLocale::Language> settingLanguage(const gui::common::ApplicationInfo& info)
{
    const QVariant value =
        FileSettingsProxy::valueBeforeStart(info.orgName(), info.appName(), QStringLiteral("settings/lang"));
    if (!value.isValid())
        return std::nullopt;
    return static_cast<QLocale::Language>(value.toInt());
}

// "de_AT" of "de_AT.UTF-8@euro".
QString bareLocaleName(const QByteArray& name)
{
    return QString::fromLocal8Bit(name).section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
}

// The locale name Qt takes the system's language from (LC_ALL, LC_MESSAGES, LANG, as Qt reads
// them) when it speaks the language; else standard German, Switzerland's for Swiss German.
QByteArray germanLocaleName(QLocale::Language language)
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray name = qgetenv(variable);
        if (name.isEmpty())
            continue;
        if (QLocale(bareLocaleName(name)).language() == language)
            return name;
        break;
    }
    return language == QLocale::SwissGerman ? QByteArrayLiteral("de_CH.UTF-8") : QByteArrayLiteral("de_DE.UTF-8");
}

// Values that help support without telling secrets of the user's environment.
bool environmentValueShown(const QString& name)
{
    return name == QLatin1String("LANG") || name == QLatin1String("PATH") || name == QLatin1String("DISPLAY")
        || name == QLatin1String("WAYLAND_DISPLAY") || name.startsWith(QLatin1String("LC_"))
        || name.startsWith(QLatin1String("QT_")) || name.startsWith(QLatin1String("XDG_"));
}

QString maskedEnvironment()
{
    QStringList entries = QProcessEnvironment::systemEnvironment().toStringList();
    for (QString& entry : entries) {
        const int equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        if (!environmentValueShown(entry.left(equals)))
            entry = entry.left(equals + 1) + QStringLiteral("***");
    }
    return entries.join(QStringLiteral(", "));
}

void readCpuInfo(QString* model, int* cores)
{
    model->clear();
    *cores = 0;
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const int colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = line.left(colon).trimmed();
            if (key == "processor")
                ++*cores;
            else if (model->isEmpty() && (key == "model name" || key == "cpu model" || key == "Processor"))
                *model = QString::fromUtf8(line.mid(colon + 1).trimmed());
        }
    }
    if (*cores == 0)
        *cores = QThread::idealThreadCount();
}

} // namespace

QString systemInformation()
{
    QString cpuModel;
    int cores = 0;
    readCpuInfo(&cpuModel, &cores);

    QString text;
    text += QStringLiteral("operating system: %1, kernel %2 %3\n")
                .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
    text += QStringLiteral("%1 bit\n").arg(QSysInfo::WordSize);
    text += QStringLiteral("byte order: %1 endian\n")
                .arg(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringLiteral("little") : QStringLiteral("big"));
    text += QStringLiteral("system language: %1\n").arg(QLocale::system().name());
    text += QStringLiteral("CPU: %1, number of cores: %2\n").arg(cpuModel, QString::number(cores));
    text += maskedEnvironment() + QLatin1Char('\n');
    return text;
}

GuiApplication::GuiApplication(int& argc, char** argv, const gui::common::ApplicationInfo& applicationInfo)
    : QApplication(argc, argv),
      translator(std::make_unique<QTranslator>(this)),
      qtTranslator(std::make_unique<QTranslator>(this)),
      m_applicationInfo(applicationInfo),
      applicationDir(QCoreApplication::applicationDirPath())
{
    gui::common::registerCommonMetaTypes();

    QCoreApplication::setOrganizationName(m_applicationInfo.orgName());
    QCoreApplication::setApplicationName(m_applicationInfo.appName());
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(makerDomain));
    QCoreApplication::setApplicationVersion(m_applicationInfo.version().toString());

    // Depends on the names above; must be set before the first log line.
    const QString logDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    Logger::setLogDirectory(logDirectory);

    auto fileSettings = std::make_unique<FileSettingsProxy>([this](const SettingsFileProblem& problem) {
        settingsFileProblems.append(problem);
        emit settingsFileProblemFound();
    });
    if (fileSettings->problem())
        settingsFileProblems.append(*fileSettings->problem());
    settingsProxy = std::move(fileSettings);

    const int language = settingsProxy->value(QStringLiteral("settings/lang"), int(QLocale::system().language())).toInt();
    loadTranslation(static_cast<QLocale::Language>(language));

    logLine(gui::common::Info, QStringLiteral("started application %1 %2")
                                   .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
    logLine(gui::common::Info, QStringLiteral("logging to %1").arg(logDirectory));
    logLine(gui::common::Info, systemInformation());
}

void GuiApplication::setLocaleEnvironment(int argc, char** argv, const gui::common::ApplicationInfo& applicationInfo)
{
    std::optional<QLocale::Language> language = optionLanguage(argc, argv);
    if (!language)
        language = settingLanguage(applicationInfo);
    // Without either, the system's language is the program's: its environment says so already.
    if (!language || !isGerman(*language))
        return;
    const QByteArray name = germanLocaleName(*language);
    qputenv("LC_ALL", name);
    qputenv("LANG", name);
    qputenv("LANGUAGE", bareLocaleName(name).toLocal8Bit());
}

GuiApplication::~GuiApplication()
{
    logLine(gui::common::Info, QStringLiteral("shutdown application %1 %2")
                                   .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
}

bool GuiApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const base::ErrorMessage& e) {
        endAfterException(receiver, e.what());
    } catch (const std::exception& e) {
        endAfterException(receiver, e.what());
    } catch (...) {
        try {
            logLine(gui::common::Fatal, QStringLiteral("unknown exception caught"));
        } catch (...) {
        }
        std::abort();
    }
}

void GuiApplication::loadTranslation(QLocale::Language language)
{
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    if (qtTranslator)
        QCoreApplication::removeTranslator(qtTranslator.get());
    // What Qt formats by the default locale (numbers, the file types of its dialogs) follows the
    // language of the texts.
    QLocale::setDefault(isGerman(language) ? germanLocale(language) : QLocale::system());
    if (!isGerman(language))
        return;
    // German for every German language, as the program's own catalogue.
    const QString qtDirectory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qtTranslator->load(QString::fromLatin1(qtCatalogueName), qtDirectory))
        QCoreApplication::installTranslator(qtTranslator.get());
    else
        logLine(gui::common::Warning, QStringLiteral("Qt's own texts stay English: no catalogue '%1' in '%2'")
                                          .arg(QString::fromLatin1(qtCatalogueName), qtDirectory));
    // Installed last, so that it is asked first.
    const QString directory = pathInApplicationDir(QStringLiteral("lang"));
    if (!translator->load(QString::fromLatin1(catalogueName), directory, QString(), QString()))
        logLine(gui::common::Error, QStringLiteral("error loading translation file from '%1'").arg(directory));
    QCoreApplication::installTranslator(translator.get());
}

void GuiApplication::applyLanguageOption(const QStringList& arguments)
{
    const int option = arguments.indexOf(QStringLiteral("-lang"));
    if (option >= 0 && option + 1 < arguments.size())
        loadTranslation(QLocale(arguments.at(option + 1)).language());
}

QString GuiApplication::pathInApplicationDir(const QString& relativePath) const
{
    return gui::common::joinPath(applicationDir, relativePath);
}

QVariant GuiApplication::settingValue(const QString& key, const QVariant& defaultValue) const
{
    return settingsProxy->value(key, defaultValue);
}

bool GuiApplication::setSettingValue(const QString& key, QVariant value)
{
    return settingsProxy->setValue(key, value);
}

bool GuiApplication::setSettingValues(const QVariantMap& values)
{
    return settingsProxy->setValues(values);
}

bool GuiApplication::removeSetting(const QString& key)
{
    return settingsProxy->remove(key);
}

QStringList GuiApplication::settingKeys(const QString& group)
{
    return settingsProxy->keys(group);
}

std::optional<SettingsFileProblem> GuiApplication::takeSettingsFileProblem()
{
    if (settingsFileProblems.isEmpty())
        return std::nullopt;
    return settingsFileProblems.takeFirst();
}

const gui::common::ApplicationInfo& GuiApplication::applicationInfo() const
{
    return m_applicationInfo;
}

GuiApplication* GuiApplication::instance()
{
    return qobject_cast<GuiApplication*>(QCoreApplication::instance());
}

} // namespace gui::controller

// Compiled here, not with the module's other meta-objects: a program that uses the application
// object alone links the connection classes no more.
#include "moc_guiapplication.cpp"
