// The test details a recording carries: the input is the "testDetails" element's text, put into
// the header of a recording in place of the details the program writes there, and read as
// File > Open reads it (the header, its embedded element, the details). Checked: a refused
// element leaves the record it was read into as it was; accepted details write back and read
// again to the same text; the test builder and the certificate take them or refuse them with an
// exception, and every field lands on a certificate line of its own, quoted.
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/latexcheck.h"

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

// A header as a new recording writes it, with the placeholder where the details go.
const QByteArray& headerTemplate()
{
    static const QByteArray text = [] {
        std::unique_ptr<gui::file::IRecordHeader> header(
            gui::file::RecordHeaderFactory::create(0, {QSharedPointer<Placeholder>::create()}));
        header->setInstrumentIdn(gui::common::ScpiIdn("QVN,TarvoP7,000123,4.160"));
        header->setApplicationInfo(gui::common::ApplicationInfo(QStringLiteral("QVN"), QStringLiteral("Didarad"), 1, 8));
        header->setCreationTime(1700000000);
        std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
            gui::measurand::MeasurandValidatorFactory::create(gui::common::TarvoP7));
        header->addColumn(new gui::file::MeasurandTableColumn(validator->createMeasurand(
            gui::measurand::PMeasurandRequest(new gui::measurand::ChannelMeasurandRequest(QStringLiteral("p"), 0)))));
        const QByteArray xml = header->toXml();
        if (!xml.contains(placeholder))
            std::abort();
        return xml;
    }();
    return text;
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
    QByteArray text = headerTemplate();
    text.replace(placeholder, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    QDomElement element;
    std::unique_ptr<gui::file::IRecordHeader> header;
    try {
        header.reset(gui::file::RecordHeaderFactory::parse(text));
        element = header->embeddedElement().firstChildElement(QStringLiteral("testDetails"));
    } catch (const std::exception&) {
        return 0; // the recording cannot be read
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
