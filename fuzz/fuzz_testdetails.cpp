// The test details a recording carries: the input is the "testDetails" element's text, put into
// the header of a recording in place of the details the program writes there, and read as
// File > Open reads it (the header, its embedded element, the details). Checked: the header is
// read in time linear in its length, and when it is read, no element in it is nested deeper or
// has more attributes than a stored document may; a refused element leaves the record it was
// read into as it was; accepted details write back and read again to the same text; the test
// builder and the certificate take them or refuse them with an exception, and every field lands
// on a certificate line of its own, quoted. Behind a zero byte (which no XML holds) the input
// is a text in UTF-16, which every text field of the details is given, written into a header by
// the program and read back: each character that XML cannot hold reads as U+FFFD, all else as
// it was given.
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/latexcheck.h"
#include "fuzz/support/xmlreading.h"

#include "didarad/certificate/src/testcertificate.h"
#include "didarad/model/src/testdetails.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "gui/common/src/logger.h"
#include "gui/file/src/irecordheader.h"
#include "gui/file/src/measurandtablecolumn.h"
#include "gui/file/src/recordheaderfactory.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <memory>

namespace {

const QByteArray placeholder = QByteArrayLiteral("<fuzzPlaceholder/>");

class Placeholder : public gui::common::IXmlSerializable
{
public:
    QString tagName() const override { return QString::fromLatin1(placeholder.mid(1, placeholder.size() - 3)); }
    void serialize(QDomElement&) const override {}
    void deserialize(const QDomElement&) override {}
};

// A header as a new recording makes it, with the embedded objects.
std::unique_ptr<gui::file::IRecordHeader> newHeader(const gui::file::EmbeddedObjects& embedded)
{
    std::unique_ptr<gui::file::IRecordHeader> header(gui::file::RecordHeaderFactory::create(0, embedded));
    header->setInstrumentIdn(gui::common::ScpiIdn("QVN,TarvoP7,000123,4.160"));
    header->setApplicationInfo(gui::common::ApplicationInfo(QStringLiteral("QVN"), QStringLiteral("Didarad"), 1, 8));
    header->setCreationTime(1700000000);
    std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
        gui::measurand::MeasurandValidatorFactory::create(gui::common::TarvoP7));
    header->addColumn(new gui::file::MeasurandTableColumn(validator->createMeasurand(
        gui::measurand::PMeasurandRequest(new gui::measurand::ChannelMeasurandRequest(QStringLiteral("p"), 0)))));
    return header;
}

// A header as a new recording writes it, with the placeholder where the details go.
const QByteArray& headerTemplate()
{
    static const QByteArray text = [] {
        const QByteArray xml = newHeader({QSharedPointer<Placeholder>::create()})->toXml();
        if (!xml.contains(placeholder))
            std::abort();
        return xml;
    }();
    return text;
}

// The text as XML 1.0 holds it: U+0000-U+0008, U+000B, U+000C, U+000E-U+001F, U+FFFE, U+FFFF and
// each half of a surrogate pair that stands alone become U+FFFD.
QString asXmlHoldsIt(const QString& text)
{
    QString held = text;
    for (qsizetype i = 0; i < held.size(); ++i) {
        const char16_t c = held.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < held.size() && held.at(i + 1).isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(c) || (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF)
            held[i] = QChar::ReplacementCharacter;
    }
    return held;
}

void checkWrittenText(didarad::model::TestDetails details, const QString& text)
{
    details.forEachText([&text](QLatin1String, QString& field) { field = text; });
    QByteArray written;
    try {
        written = newHeader({QSharedPointer<didarad::model::TestDetails>::create(details)})->toXml();
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, QStringLiteral("details with a text cannot be written: %1").arg(QString::fromUtf8(e.what())));
    }
    didarad::model::TestDetails read;
    try {
        std::unique_ptr<gui::file::IRecordHeader> header(gui::file::RecordHeaderFactory::parse(written));
        read.deserializeChecked(header->embeddedElement().firstChildElement(read.tagName()));
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, QStringLiteral("a header written with a text cannot be read: %1\n%2")
                              .arg(QString::fromUtf8(e.what()), QString::fromUtf8(written)));
    }
    const QString expected = asXmlHoldsIt(text);
    read.forEachText([&expected](QLatin1String attribute, const QString& field) {
        FUZZ_CHECK(field == expected,
                   QStringLiteral("the text of '%1' written reads back as '%2', not '%3'").arg(attribute, field, expected));
    });
}

QByteArray textOf(const didarad::model::TestDetails& details)
{
    QDomDocument document;
    QDomElement element = document.createElement(details.tagName());
    details.serializeChecked(element);
    document.appendChild(element);
    return document.toByteArray(1);
}

// A record whose every field differs from a default one's.
didarad::model::TestDetails filledDetails()
{
    didarad::model::TestDetails d;
    d.reportReference = QStringLiteral("R-1");
    d.date = QDate(2024, 2, 29);
    d.applianceDetails.brand = QStringLiteral("Brand");
    d.laboratoryDetails.labName = QStringLiteral("Lab");
    d.instrumentationDetails.testEquipmentDetails.powermeterIdn = gui::common::ScpiIdn("QVN,TarvoP9,42,1.0");
    d.instrumentationDetails.testEquipmentDetails.shunt = QVariant(0.25f);
    d.testParameters.measurementStandard = didarad::common::En50564_2011;
    d.testParameters.measurementMethod = didarad::common::AverageReadingMethod;
    d.testParameters.productMode = didarad::common::CyclicMode;
    d.testParameters.regulationLimit = didarad::common::EuP2010;
    d.testParameters.warmUpDurationInMs = 1234;
    return d;
}

void checkCertificate(const didarad::model::TestDetails& details)
{
    std::unique_ptr<didarad::standards::ICompositeMeasurementTest> root;
    try {
        root.reset(didarad::standards::createTests(details.testParameters));
    } catch (const std::exception&) {
        return; // "cannot be tested with its test details"
    }
    QByteArray source;
    try {
        source = didarad::certificate::TestCertificate::texSource(details, *root);
    } catch (const std::exception&) {
        return;
    }
    fuzzsupport::checkTexSource(source);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::makeApplication<QCoreApplication>("fuzz_testdetails");
    gui::common::Logger::setLogDirectory(fuzzsupport::scratchFolder());
    gui::common::Logger::instance()->setLogLevel(gui::common::Fatal);
    headerTemplate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype zero = input.indexOf('\0');
    QByteArray text = headerTemplate();
    text.replace(placeholder, zero < 0 ? input : input.left(zero));
    if (zero >= 0) {
        const QByteArray utf16 = input.mid(zero + 1);
        checkWrittenText(filledDetails(), QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2));
    }

    QDomElement element;
    std::unique_ptr<gui::file::IRecordHeader> header;
    fuzzsupport::readInLinearTime(text.size(), QStringLiteral("reading the header"), [&] {
        header.reset();
        try {
            header.reset(gui::file::RecordHeaderFactory::parse(text));
        } catch (const std::exception&) {
        }
    });
    if (!header)
        return 0; // the recording cannot be read
    fuzzsupport::checkReadShape(QString::fromUtf8(text), QStringLiteral("the header"));
    try {
        element = header->embeddedElement().firstChildElement(QStringLiteral("testDetails"));
    } catch (const std::exception&) {
        return 0;
    }
    if (element.isNull())
        return 0;

    didarad::model::TestDetails read = filledDetails();
    const QByteArray before = textOf(read);
    try {
        read.deserializeChecked(element);
    } catch (const std::exception&) {
        const QByteArray after = textOf(read);
        FUZZ_CHECK(after == before, QStringLiteral("a refused element changed the record:\n%1\nto\n%2")
                                        .arg(QString::fromUtf8(before), QString::fromUtf8(after)));
        return 0;
    }

    QByteArray written;
    try {
        written = textOf(read);
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, QStringLiteral("accepted details cannot be written: %1").arg(QString::fromUtf8(e.what())));
    }
    QDomDocument document;
    FUZZ_CHECK(document.setContent(written), QStringLiteral("written details are no XML:\n%1").arg(QString::fromUtf8(written)));
    didarad::model::TestDetails again;
    try {
        again.deserializeChecked(document.documentElement());
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, QStringLiteral("written details cannot be read: %1\n%2").arg(QString::fromUtf8(e.what()), QString::fromUtf8(written)));
    }
    const QByteArray rewritten = textOf(again);
    FUZZ_CHECK(rewritten == written, QStringLiteral("details change when written again:\n%1\nto\n%2")
                                         .arg(QString::fromUtf8(written), QString::fromUtf8(rewritten)));

    checkCertificate(read);
    return 0;
}
