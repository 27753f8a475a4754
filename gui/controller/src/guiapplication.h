#pragma once

#include "gui/common/src/applicationinfo.h"
#include "gui/controller/src/filesettingsproxy.h"
#include "gui/controller/src/isettingsproxy.h"

#include <QApplication>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QVariant>
#include <memory>
#include <optional>

namespace gui::controller {

// The program's application object: identity, per-user settings, German catalogue, start-up and
// shutdown log lines, and a guard around event delivery (an exception escaping an event handler
// is logged at level Fatal and ends the process with exit code 42).
class GuiApplication : public QApplication
{
    Q_OBJECT

public:
    GuiApplication(int& argc, char** argv, const gui::common::ApplicationInfo& applicationInfo);
    ~GuiApplication() override;

    // Called before the application object is made: Qt reads the system's locale from the
    // environment once, and its own file dialog dates and sizes files by it. A run in German (by
    // "-lang" as applyLanguageOption reads it, else by the setting "settings/lang") gets the locale
    // environment of a German system, unless the system is one.
    static void setLocaleEnvironment(int argc, char** argv, const gui::common::ApplicationInfo& applicationInfo);

    bool notify(QObject* receiver, QEvent* event) override;

    // Installs the catalogue "zirezer_uz" from "lang" and Qt's own German catalogue (standard
    // buttons, file dialogs) for a German language, removes them otherwise.
    void loadTranslation(QLocale::Language language);

    // "-lang <locale name>" in the arguments overrides the stored language for this run.
    void applyLanguageOption(const QStringList& arguments);

    QString pathInApplicationDir(const QString& relativePath) const;

    // As the settings file holds it now, with what other copies of the program wrote.
    QVariant settingValue(const QString& key, const QVariant& defaultValue = QVariant()) const;
    // False when the change did not reach the settings file (the log says why); it holds for this
    // run all the same.
    bool setSettingValue(const QString& key, QVariant value);
    // Every key and its value in one write of the file: it holds all of them or none.
    bool setSettingValues(const QVariantMap& values);
    // The key, or the group with every key in it.
    bool removeSetting(const QString& key);
    // The keys directly in the group, as the settings file holds them now.
    QStringList settingKeys(const QString& group);
    // The next problem with the settings file that nobody was told of: why it could not be read at
    // the start, then why it could not be written, once a run (the window tells the operator).
    std::optional<SettingsFileProblem> takeSettingsFileProblem();

    const gui::common::ApplicationInfo& applicationInfo() const;

    // The application object of the process, or null when there is none of this type.
    static GuiApplication* instance();

signals:
    // takeSettingsFileProblem has one more to hand on.
    void settingsFileProblemFound();

private:
    std::unique_ptr<ISettingsProxy> settingsProxy;
    QList<SettingsFileProblem> settingsFileProblems;
    std::unique_ptr<QTranslator> translator;
    std::unique_ptr<QTranslator> qtTranslator;
    gui::common::ApplicationInfo m_applicationInfo;
    QString applicationDir;
};

// The platform description logged at start-up.
QString systemInformation();

} // namespace gui::controller
