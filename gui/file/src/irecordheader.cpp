/*
 * Turns a recording's header into XML text and back. toXml() puts a serialized root element into a
 * new document and renders it as UTF-8. fromXml() chains readParts() and fromParts(): the first
 * parses the text with the columns held out, the second reads the remaining header and then
 * appends the columns batch by batch. The embedded objects live as one element in a document of
 * their own, m_embedded, from which serialize() copies it and into which deserialize() puts it.
 */
#include "gui/file/src/irecordheader.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/xmlhelper.h"

#include <QDateTime>

namespace gui::file {

namespace {

const QString embeddedTag = QStringLiteral("embedded");

} // namespace

IRecordHeader::IRecordHeader(const EmbeddedObjects& embedded)
{
    // The element is created by m_embedded because a DOM node belongs to the document that made
    // it. It is appended even for an empty list, so embeddedElement() finds one in a header built
    // here.
    QDomElement element = m_embedded.createElement(embeddedTag);
    for (const QSharedPointer<gui::common::IXmlSerializable>& object : embedded)
        gui::common::serializeChild(element, *object);
    m_embedded.appendChild(element);
}

IRecordHeader::~IRecordHeader() = default;

QString IRecordHeader::tagName() const
{
    return QStringLiteral("recordHeader");
}

int IRecordHeader::type() const
{
    return 0;
}

void IRecordHeader::setApplicationInfo(const gui::common::ApplicationInfo& info)
{
    m_applicationInfo = info;
}

void IRecordHeader::serialize(QDomElement& root) const
{
    gui::common::serializeChild(root, m_applicationInfo);
    root.setAttribute(QStringLiteral("idn"), m_instrumentIdn.idn());
    root.setAttribute(QStringLiteral("comment"), m_comment);
    // Only the local date and time of day are kept, up to the year 2106.
    const QDateTime created = QDateTime::fromSecsSinceEpoch(qint64(uint32_t(m_creationTime)), Qt::LocalTime);
    root.setAttribute(QStringLiteral("date"), created.date().toString(QStringLiteral("yyyy-MM-dd")));
    root.setAttribute(QStringLiteral("time"), created.time().toString(QStringLiteral("hh:mm:ss")));
    gui::common::serializeChild(root, m_table);
    // importNode() makes a deep copy owned by the target document, so m_embedded keeps its element
    // and a later call can write it again.
    const QDomElement embedded = m_embedded.documentElement();
    if (!embedded.isNull())
        root.appendChild(root.ownerDocument().importNode(embedded, true));
}

void IRecordHeader::deserialize(const QDomElement& root)
{
    gui::common::deserializeChild(root, m_applicationInfo);
    m_instrumentIdn = gui::common::ScpiIdn(root.attribute(QStringLiteral("idn")).toLatin1());
    m_comment = root.attribute(QStringLiteral("comment"));
    const QDate date = gui::common::readDateAttribute(root, QStringLiteral("date"));
    const QTime time = gui::common::readTimeAttribute(root, QStringLiteral("time"));
    m_creationTime = uint32_t(QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch());
    gui::common::deserializeChild(root, m_table);
    // Starting from a new document drops the element of the constructor or of an earlier read. If
    // the text has none, m_embedded stays empty and embeddedElement() throws.
    m_embedded = QDomDocument();
    const QDomElement embedded = root.firstChildElement(embeddedTag);
    if (!embedded.isNull())
        m_embedded.appendChild(m_embedded.importNode(embedded, true));
}

QByteArray IRecordHeader::toXml() const
{
    QDomDocument document;
    document.appendChild(
        document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    QDomElement root = document.createElement(tagName());
    serializeChecked(root);
    document.appendChild(root);
    qsizetype replaced = 0;
    const QString text = gui::common::documentText(document, 0, replaced);
    // A reader refuses the whole header for one of them, and with it the recording.
    if (replaced > 0 && !m_replacementLogged) {
        gui::common::Logger::instance()->log(
            gui::common::Warning,
            QStringLiteral("recording header: %1 characters that XML cannot hold written as U+FFFD").arg(replaced));
        // Set from a const method, hence mutable. RecordFile::findRowCountDigits() renders the
        // header a second time, which would otherwise log the same warning twice.
        m_replacementLogged = true;
    }
    return text.toUtf8();
}

const QStringList& IRecordHeader::columnsPath()
{
    static const QStringList path{QStringLiteral("recordHeader"), QStringLiteral("table"), QStringLiteral("columns")};
    return path;
}

gui::common::XmlDocumentParts IRecordHeader::readParts(const QByteArray& xml)
{
    gui::common::XmlDocumentParts parts;
    QString reason;
    if (!gui::common::parseXmlDocument(parts, xml, columnsPath(), &reason, gui::common::HeldChildren::ElementsOnly))
        THROW_ERROR(QStringLiteral("error parsing record header xml: ") + reason);
    return parts;
}

void IRecordHeader::fromXml(const QByteArray& xml)
{
    fromParts(readParts(xml));
}

void IRecordHeader::fromParts(const gui::common::XmlDocumentParts& parts)
{
    deserializeChecked(parts.document.documentElement());
    // The parsed document lacks the held-out columns, so they join the table after it, in batch
    // order. Each batch's document goes at the end of its pass, which keeps the DOM trees small.
    for (int i = 0; i < parts.batchCount(); ++i) {
        QDomDocument batch;
        parts.readBatch(i, batch);
        m_table.appendColumns(batch.documentElement());
    }
}

QDomElement IRecordHeader::embeddedElement() const
{
    const QDomElement embedded = m_embedded.documentElement();
    if (embedded.isNull())
        THROW_ERROR("no embedded elements");
    return embedded;
}

} // namespace gui::file
