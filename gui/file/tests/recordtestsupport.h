#pragma once

#include "gui/common/src/applicationinfo.h"
#include "gui/common/src/scpiidn.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/file/src/measurandtablecolumn.h"
#include "gui/file/src/recordheaderfactory.h"
#include "gui/measurand/tests/measurandtestsupport.h"

#include <QFile>
#include <QtEndian>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/resource.h>

namespace testsupport {

inline gui::common::ScpiIdn fixtureIdn()
{
    return gui::common::ScpiIdn("QVN,TarvoP7,000123,4.160");
}

inline gui::common::ApplicationInfo fixtureApplication()
{
    return gui::common::ApplicationInfo(QStringLiteral("QVN"), QStringLiteral("Didarad"), 1, 8);
}

// 2023-11-14 22:13:20 UTC.
constexpr int64_t fixtureCreationTime = 1700000000;

// A header as a new recording makes it: one measurand column per measurand.
inline gui::file::IRecordHeader* recordHeader(const QList<gui::measurand::Measurand>& measurands,
                                              const gui::file::EmbeddedObjects& embedded = {})
{
    std::unique_ptr<gui::file::IRecordHeader> header(gui::file::RecordHeaderFactory::create(0, embedded));
    header->setInstrumentIdn(fixtureIdn());
    header->setApplicationInfo(fixtureApplication());
    header->setCreationTime(fixtureCreationTime);
    for (const gui::measurand::Measurand& m : measurands)
        header->addColumn(new gui::file::MeasurandTableColumn(m));
    return header.release();
}

// The row data for `values` as f32 cells.
inline QByteArray floatCells(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (float v : values) {
        char le[4];
        qToLittleEndian(v, le);
        bytes.append(le, 4);
    }
    return bytes;
}

// A whole row as the file holds it.
inline QByteArray fileRow(qint64 timestamp, const QByteArray& cells)
{
    char le[8];
    qToLittleEndian(timestamp, le);
    return QByteArray(le, 8) + cells;
}

inline float floatAt(const char* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// An embedded object standing in for the test details: <testDetails notes=".."/>.
class Notes : public gui::common::IXmlSerializable
{
public:
    explicit Notes(const QString& text = QStringLiteral("n")) : m_text(text) {}
    QString tagName() const override { return QStringLiteral("testDetails"); }
    void serialize(QDomElement& element) const override { element.setAttribute(QStringLiteral("notes"), m_text); }
    void deserialize(const QDomElement& element) override { m_text = element.attribute(QStringLiteral("notes")); }
    QString m_text;
};

inline gui::file::EmbeddedObjects notes(const QString& text)
{
    return gui::file::EmbeddedObjects{QSharedPointer<Notes>::create(text)};
}

// Limits the size of the files this process writes while it exists: a write past the limit is
// cut short, as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limited = m_saved;
        limited.rlim_cur = rlim_t(bytes);
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previous);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved;
    void (*m_previous)(int);
};

// Local time of this process from now on: a POSIX TZ text such as "UTC0" or "CET-1CEST,M3.5.0,M10.5.0/3".
inline void setTimeZone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

} // namespace testsupport
