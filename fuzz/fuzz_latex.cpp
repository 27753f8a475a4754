// The LaTeX escaping of certificate fields: the input is a field as typed, read as UTF-8 and
// again as UTF-16 (which reaches lone surrogates and every control character). Checked: the
// escaped field holds only plain ISO 8859-1 characters, fixed quotings and the characters the
// fonts print beyond it, and LaTeX shows exactly the text typed (line breaks kept, other control
// characters and characters the fonts lack as "?"); with the text in every field of the test
// details, each line of the certificate source holds one whole field.
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/latexcheck.h"

#include "didarad/certificate/src/testcertificate.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "gui/common/src/logger.h"

#include <QCoreApplication>
#include <cstring>
#include <memory>

namespace {

using didarad::certificate::TestCertificate;

void checkEscaped(const QString& text)
{
    const QString escaped = TestCertificate::escapeLatex(text);
    const std::optional<QString> shown = fuzzsupport::shownLatex(escaped);
    FUZZ_CHECK(shown.has_value(), QStringLiteral("not quoted: %1").arg(escaped.left(200)));
    FUZZ_CHECK(*shown == fuzzsupport::expectedShown(text),
               QStringLiteral("shown as '%1', typed '%2'").arg(shown->left(200), text.left(200)));
    for (const char* ligature : {"--", ",,", "<<", ">>", "!`", "?`", "``", "''"})
        FUZZ_CHECK(!escaped.contains(QLatin1String(ligature)), QStringLiteral("ligature %1 in %2").arg(QLatin1String(ligature), escaped.left(200)));
}

didarad::standards::ICompositeMeasurementTest& tree()
{
    static const std::unique_ptr<didarad::standards::ICompositeMeasurementTest> root = [] {
        didarad::model::TestParameters p;
        p.measurementStandard = didarad::common::Iec62301_2011;
        p.measurementMethod = didarad::common::SamplingMethod;
        p.productMode = didarad::common::NonCyclicMode;
        p.regulationLimit = didarad::common::EuP2013;
        p.warmUpDurationInMs = 900000;
        p.maximumMeasurementDurationInMs = 10800000;
        return std::unique_ptr<didarad::standards::ICompositeMeasurementTest>(didarad::standards::createTests(p));
    }();
    return *root;
}

void checkCertificate(const QString& text)
{
    didarad::model::TestDetails d;
    // All but the shunt's maker, which the certificate does not print.
    d.forEachText([&text](QLatin1String attribute, QString& field) {
        if (attribute != QLatin1String("shuntManufacturer"))
            field = text;
    });
    d.instrumentationDetails.testEquipmentDetails.shunt = QVariant(0.1f);
    // An identification of four fields of the text, as an instrument might answer.
    const QString field = QString(text).remove(QLatin1Char(',')).left(40);
    try {
        d.instrumentationDetails.testEquipmentDetails.powermeterIdn =
            gui::common::ScpiIdn(QStringLiteral("%1,TarvoP7,%1,%1").arg(field).toLatin1());
    } catch (const std::exception&) {
        d.instrumentationDetails.testEquipmentDetails.powermeterIdn = gui::common::ScpiIdn("QVN,TarvoP7,000123,4.160");
    }
    d.testParameters.measurementStandard = didarad::common::Iec62301_2011;
    d.testParameters.measurementMethod = didarad::common::SamplingMethod;
    d.testParameters.productMode = didarad::common::NonCyclicMode;
    d.testParameters.regulationLimit = didarad::common::EuP2013;
    d.testParameters.warmUpDurationInMs = 900000;
    fuzzsupport::checkTexSource(TestCertificate::texSource(d, tree()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::makeApplication<QCoreApplication>("fuzz_latex");
    gui::common::Logger::setLogDirectory(fuzzsupport::scratchFolder());
    gui::common::Logger::instance()->setLogLevel(gui::common::Fatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString utf8 = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    if (size >= 2)
        std::memcpy(utf16.data(), data, size / 2 * 2);
    checkEscaped(utf8);
    checkEscaped(utf16);
    checkCertificate(utf8);
    return 0;
}
