#pragma once

#include "gui/common/src/applicationinfo.h"
#include "gui/common/src/ixmlserializable.h"
#include "gui/common/src/scpiidn.h"
#include "gui/common/src/xmlhelper.h"
#include "gui/file/src/tablemodel.h"

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QSharedPointer>
#include <cstdint>

namespace gui::file {

using EmbeddedObjects = QList<QSharedPointer<gui::common::IXmlSerializable>>;

// The XML header of a recording: creation time, the application and the instrument that made
// it, the table of its rows, and documents the caller embeds (the test details). Within one
// file the header text only ever changes in the table's row count.
class IRecordHeader : public gui::common::IXmlSerializable
{
public:
    // The objects are written into the "embedded" element once, here.
    explicit IRecordHeader(const EmbeddedObjects& embedded);
    ~IRecordHeader() override;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

    // The record file type; always 0.
    virtual int type() const;
    // The header as UTF-8 text, a declaration line first, one element per line, ending in a line
    // feed; a character that XML cannot hold is written as U+FFFD, which is logged once per
    // header. Throws "invalid idn string" before an instrument identification is set.
    virtual QByteArray toXml() const;
    // Throws "error parsing record header xml: " with the reason for a text that is no XML or
    // that no header can hold (see gui::common::parseXmlDocument).
    virtual void fromXml(const QByteArray& xml);
    // The same from a header text read with the children of columnsPath() held out: a header may
    // hold a hundred thousand columns, which are read a batch at a time.
    void fromParts(const gui::common::XmlDocumentParts& parts);
    static const QStringList& columnsPath();
    // The header text read so, its columns holding elements only; throws as fromXml() does.
    static gui::common::XmlDocumentParts readParts(const QByteArray& xml);

    // Seconds since 1970-01-01 00:00 UTC; the file keeps the local date and time of day.
    void setCreationTime(int64_t seconds) { m_creationTime = seconds; }
    int64_t creationTime() const { return m_creationTime; }
    void setApplicationInfo(const gui::common::ApplicationInfo& info);
    const gui::common::ApplicationInfo& applicationInfo() const { return m_applicationInfo; }
    void setInstrumentIdn(const gui::common::ScpiIdn& idn) { m_instrumentIdn = idn; }
    const gui::common::ScpiIdn& instrumentIdn() const { return m_instrumentIdn; }
    const QString& comment() const { return m_comment; }

    // Handed on to the table.
    void addColumn(ITableColumn* column) { m_table.addColumn(column); }
    ITableColumn* column(uint index) const { return m_table.column(index); }
    int columnCount() const { return m_table.columnCount(); }
    int columnOffset(uint index) const { return m_table.columnOffset(index); }
    int rowDataSize() const { return m_table.rowDataSize(); }
    uint numRows() const { return m_table.numRows(); }
    void addRows(int count) { m_table.addRows(count); }
    const TableModel& table() const { return m_table; }

    // The "embedded" element, whose children are the embedded objects' elements; throws
    // "no embedded elements" for a header read from a text without one.
    QDomElement embeddedElement() const;

private:
    int64_t m_creationTime = 0;
    gui::common::ApplicationInfo m_applicationInfo;
    gui::common::ScpiIdn m_instrumentIdn;
    QString m_comment;
    TableModel m_table;
    QDomDocument m_embedded;
    mutable bool m_replacementLogged = false;
};

} // namespace gui::file
