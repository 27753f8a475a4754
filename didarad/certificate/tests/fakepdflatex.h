#pragma once

// A pdflatex stand-in for tests that need a certificate without typesetting one.

#include "gui/common/tests/filetestsupport.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace testsupport {

// Sets an environment variable for the life of the object.
class EnvironmentValue
{
public:
    EnvironmentValue(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A pdflatex stand-in made of a shell body, named in QVN_PDFLATEX for the life of the object.
// Each run first appends a line to the file $RUNS: its working folder, its arguments and the
// files it finds there.
class FakePdflatex
{
public:
    explicit FakePdflatex(const QString& body)
    {
        const QByteArray script = "#!/bin/sh\nRUNS='" + QFile::encodeName(runsPath())
                                  + "'\nprintf '%s|%s|%s\\n' \"$PWD\" \"$*\" \"$(ls | tr '\\n' ' ')\" >> \"$RUNS\"\n"
                                  + body.toUtf8() + "\n";
        QVERIFY(writeFileContents(path(), script));
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_named.emplace("QVN_PDFLATEX", QFile::encodeName(path()));
    }

    QString path() const { return m_dir.filePath(QStringLiteral("pdflatex")); }
    // One line per run: folder|arguments|files.
    QStringList runs() const
    {
        QFile file(runsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString runsPath() const { return m_dir.filePath(QStringLiteral("runs.txt")); }

    QTemporaryDir m_dir;
    std::optional<EnvironmentValue> m_named;
};

// A pdflatex body that writes "PDF of <source>" as the PDF of the source it was given.
inline const QString WritePdf = QStringLiteral("printf 'PDF of %s' \"$2\" > \"${2%.tex}.pdf\"");
inline const QString FakePdfContent = QStringLiteral("PDF of certificate.tex");

} // namespace testsupport
