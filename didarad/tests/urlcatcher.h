#pragma once

// Stands in for the desktop's opener "xdg-open" for the life of the object, so that no test starts
// a PDF viewer: a script first on the PATH notes each file it is given and ends with the exit code
// chosen; "Missing" leaves a PATH on which there is no opener at all. The opener runs as a process
// of its own, so a test waits for what it noted (QTRY_...).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

class UrlCatcher
{
public:
    enum Opener { Opens, Fails, Missing };

    explicit UrlCatcher(Opener opener = Opens) : m_path(qgetenv("PATH"))
    {
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        if (opener != Missing) {
            // Exit code 4 is xdg-open's "the action failed", as when no program takes PDF files.
            const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(notesPath()) + "'\nexit "
                                      + (opener == Fails ? "4" : "0") + "\n";
            QFile file(bin + QStringLiteral("/xdg-open"));
            if (file.open(QIODevice::WriteOnly))
                file.write(script);
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", opener == Missing ? QFile::encodeName(bin) : QFile::encodeName(bin) + ':' + m_path);
    }
    ~UrlCatcher() { qputenv("PATH", m_path); }

    // The files handed to the opener, as file URLs.
    QList<QUrl> urls() const
    {
        QFile file(notesPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QUrl> urls;
        for (const QString& line : QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            urls << QUrl::fromLocalFile(line);
        return urls;
    }

private:
    QString notesPath() const { return m_dir.filePath(QStringLiteral("opened.txt")); }

    // Without blanks: a desktop's launcher may split its command at them.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/opener-XXXXXX")};
    QByteArray m_path;
};

} // namespace testsupport
