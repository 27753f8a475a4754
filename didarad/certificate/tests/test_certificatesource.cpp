/*
 * Checks the LaTeX source that TestCertificate::texSource builds from a TestDetails and a test
 * tree, and the escaping of typed text by escapeLatex. Most tests start from fullDetails(), change
 * the fields under test, build the source and pick single macro lines out of it by name. The
 * golden test instead compares a whole certificate byte by byte. The remaining tests expect
 * texSource to fail with a given message, or to name the fields in which characters were lost.
 * Input and expected text mostly come from data tables, in which a null string stands for a line
 * that must not appear.
 */
#include "didarad/certificate/src/testcertificate.h"
#include "didarad/certificate/tests/certificatesupport.h"

#include "gui/common/src/filepath.h"
#include "gui/common/tests/errorcheck.h"

#include <QFile>
#include <QTranslator>
#include <QtTest>
#include <limits>

using namespace didarad::common;
using didarad::certificate::TestCertificate;
using didarad::model::TestDetails;
using testsupport::errorOf;
using testsupport::fullDetails;
using testsupport::fullTree;
using testsupport::macroValue;
using testsupport::tree;

namespace {

// Expected verdicts, compared letter by letter. Neither text holds a character that escaping
// changes, so both can be compared with the source as they stand. A comma or hyphen added here
// would have to appear as ",{}" or "-{}" in the comparison.
const QString Passed = QStringLiteral("All requirements of the measurement standard were satisfied by the test.");
const QString NotPassed =
    QStringLiteral("Some requirements of the measurement standard as listed above were NOT satisfied by the test.");

// Builds the source for a tree written in short notation: "a=O; g(b=W:note; c=U)" gives leaf a
// (ok) and group g with b (warning, details "note") and c (unfinished); F stands for failed. The
// default is a single passed test, for tests that only look at the details.
QByteArray sourceOf(const TestDetails& details, const QString& notation = QStringLiteral("a=O"))
{
    auto root = tree(notation);
    // One record at 0 ms, the epoch, gives the tree a fixed start time, so the result does not
    // depend on the clock.
    testsupport::stamp(*root, {0});
    return TestCertificate::texSource(details, *root);
}

// Shortcut for a test that needs one line. It builds a whole source per call, so tests that look
// at several lines keep the result of sourceOf and use compareLine.
QString valueOf(const TestDetails& details, const char* macro)
{
    return macroValue(sourceOf(details), QLatin1String(macro));
}

// A null expected value means the line must be missing.
void compareLine(const QByteArray& source, const char* macro, const QString& expected)
{
    // A failed check returns from this helper only. The calling test goes on with its next
    // statement, so one run may report several wrong lines.
    const QString actual = macroValue(source, QLatin1String(macro));
    // Qt's == treats a null and an empty QString as equal, so the comparison below would accept a
    // missing line where an empty one is expected. Comparing isNull() first tells the two apart.
    QVERIFY2(actual.isNull() == expected.isNull(),
             qPrintable(QStringLiteral("%1: '%2', expected '%3'").arg(QLatin1String(macro), actual, expected)));
    QCOMPARE(actual, expected);
}

} // namespace

// Qt Test runs each private slot as a test, and one with a matching _data slot once per row. The
// class has no members: every run builds its own details and tree, so rows can be added, removed
// or reordered freely. A column name must match its QFETCH name and type.
class TestCertificateSource : public QObject
{
    Q_OBJECT
private slots:
    // Every byte of a whole certificate: line order, conditional lines, formats, Latin-1.
    void golden()
    {
        QFile golden(QFINDTESTDATA("golden/full.tex"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        auto root = fullTree();
        const QByteArray source = TestCertificate::texSource(fullDetails(), *root);
        // On a mismatch the actual bytes go to the temp directory, so they can be compared with
        // the golden file by a diff tool. A deliberate change of the certificate's layout needs a
        // new golden file as well.
        if (source != golden.readAll()) {
            QFile actual(QDir::temp().filePath(QStringLiteral("full.actual.tex")));
            if (actual.open(QIODevice::WriteOnly))
                actual.write(source);
            QFAIL(qPrintable(QStringLiteral("the source differs from the golden file; it was written to %1")
                                 .arg(actual.fileName())));
        }
    }

    void escape_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("escaped");
        QTest::addColumn<int>("lost"); // characters the fonts cannot print
        QTest::newRow("plain") << "Miele W1" << "Miele W1" << 0;
        QTest::newRow("braces and underscore") << "A_B {x}" << "A\\_B \\{x\\}" << 0;
        QTest::newRow("backslash before a letter") << "\\input" << "\\textbackslash{}input" << 0;
        // The replacement for the backslash itself contains braces. Replacing backslashes first
        // and braces in a second pass would turn "\textbackslash{}" into "\textbackslash\{\}", so
        // each typed character must be looked at only once.
        QTest::newRow("backslash then brace, one pass") << "\\{" << "\\textbackslash{}\\{" << 0;
        QTest::newRow("quoted specials") << "% & # $" << "\\% \\& \\# \\$" << 0;
        // TeX reads ^^5c as the character with hex code 5c, which is a backslash. Escaping both
        // carets leaves "5c" as plain text.
        QTest::newRow("tilde and caret") << "~^^5c" << "\\textasciitilde{}\\textasciicircum{}\\textasciicircum{}5c" << 0;
        // With babel's German, a double quote followed by a letter is a shorthand: "a prints an
        // umlaut. The quote is therefore written as a command.
        QTest::newRow("German shorthand") << "\"a\"|" << "\\textquotedbl{}a\\textquotedbl{}\\textbar{}" << 0;
        QTest::newRow("guillemet ligatures") << "<<>>" << "\\textless{}\\textless{}\\textgreater{}\\textgreater{}" << 0;
        QTest::newRow("quotes") << "`x'" << "\\textasciigrave{}x\\textquotesingle{}" << 0;
        // Two hyphens in a row would join into a dash, and two commas into a low quotation mark.
        // The empty group after each one keeps them apart. A single hyphen or comma gets it too,
        // which is why dates and the supply line below contain "{}".
        QTest::newRow("dash and comma ligatures") << "A--B,,C" << "A-{}-{}B,{},{}C" << 0;
        QTest::newRow("line feed") << "a\nb" << "a\\\\{}b" << 0;
        // CR directly followed by LF counts as one break, and so does either one alone. In "LF CR"
        // below the pair is the wrong way round, so it gives two breaks.
        QTest::newRow("CR LF is one break") << "a\r\nb" << "a\\\\{}b" << 0;
        QTest::newRow("CR alone") << "a\rb" << "a\\\\{}b" << 0;
        QTest::newRow("LF CR is two") << "a\n\rb" << "a\\\\{}\\\\{}b" << 0;
        QTest::newRow("leading and trailing break") << "\na\n" << "\\\\{}a\\\\{}" << 0;
        QTest::newRow("bracket after a break") << "a\n[1]" << "a\\\\{}[1]" << 0;
        QTest::newRow("tab") << "a\tb" << "a b" << 0;
        // The literals are split because a hex escape takes in every hex digit that follows:
        // "\x01b" would be one escape, not character 1 and the letter b.
        QTest::newRow("control characters") << QString::fromLatin1("a\x01" "b\x1f" "c\x7f" "d") << "a?b?c?d" << 3;
        // Built from a QChar, since a C string would end at the NUL and give an empty text.
        QTest::newRow("NUL") << QString(QChar(0)) << "?" << 1;
        QTest::newRow("C1 controls") << QString::fromUtf16(u"\u0080\u009f") << "??" << 2;
        QTest::newRow("Latin-1 kept") << QString::fromUtf16(u"\u00a0\u00b0\u00b1\u00b5\u00d7\u00df\u00ff")
                                      << QString::fromUtf16(u"\u00a0\u00b0\u00b1\u00b5\u00d7\u00df\u00ff") << 0;
        // Printable characters outside Latin-1 become a group with \qvnchar, the code as four
        // upper-case hex digits and the LaTeX command that prints the character. They do not count
        // as lost.
        QTest::newRow("German quotes") << QString::fromUtf16(u"\u201ePr\u00fcf\u201c")
                                       << QString::fromUtf16(u"{\\qvnchar{201E}{\\quotedblbase}}Pr\u00fcf"
                                                             u"{\\qvnchar{201C}{\\textquotedblleft}}") << 0;
        QTest::newRow("Latin Extended-A") << QString::fromUtf16(u"\u0142\u0151\u010d")
                                          << "{\\qvnchar{0142}{\\l}}{\\qvnchar{0151}{\\H{o}}}{\\qvnchar{010D}{\\v{c}}}" << 0;
        QTest::newRow("letters the class composes") << QString::fromUtf16(u"\u0138\u017f")
                                                    << "{\\qvnchar{0138}{\\kgreenlandic}}{\\qvnchar{017F}{\\longs}}" << 0;
        QTest::newRow("euro, dash, ellipsis") << QString::fromUtf16(u"5\u20ac \u2013 \u2026")
                                              << "5{\\qvnchar{20AC}{\\texteuro}} {\\qvnchar{2013}{\\textendash}} "
                                                 "{\\qvnchar{2026}{\\textellipsis}}" << 0;
        // U+2010 is printed as a bare hyphen, but its group ends before the typed hyphen starts,
        // so the two cannot join into a dash.
        QTest::newRow("a hyphen sign forms no dash") << QString::fromUtf16(u"\u2010-") << "{\\qvnchar{2010}{-}}-{}" << 0;
        // U+2126 is the ohm sign and U+03A9 the Greek capital letter. Both come out under the code
        // 03A9, so either way of typing the unit prints the same.
        QTest::newRow("ohm, sign or letter") << QString::fromUtf16(u"\u2126\u03a9")
                                             << "{\\qvnchar{03A9}{$\\Omega$}}{\\qvnchar{03A9}{$\\Omega$}}" << 0;
        // The letter and the first accent combine into the single character U+00E4, which Latin-1
        // has. The second accent has nothing left to combine with, so it becomes "?" and counts as
        // the one loss.
        QTest::newRow("a letter and its combining accent") << QString::fromUtf16(u"a\u0308\u0301") << QString::fromUtf16(u"\u00e4?") << 1;
        // The thin space becomes a normal space, the narrow no-break space a Latin-1 no-break
        // space, and the zero-width space vanishes. None of them counts as lost.
        QTest::newRow("spaces of other widths") << QString::fromUtf16(u"a\u2009b\u202fc\u200bd")
                                                << QString::fromUtf16(u"a b\u00a0cd") << 0;
        QTest::newRow("beyond the fonts") << QString::fromUtf16(u"\u03b1\u4e2d\u2190") << "???" << 3;
        // The emoji takes two UTF-16 units, yet gives one "?" and a count of 1: losses are counted
        // per character, not per QChar. A surrogate without its partner, in the next row, also
        // counts as one.
        QTest::newRow("one ? per character") << QString::fromUtf16(u"a\U0001F600b") << "a?b" << 1;
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << "?" << 1;
        QTest::newRow("empty") << "" << "" << 0;
    }

    void escape()
    {
        QFETCH(QString, typed);
        QFETCH(QString, escaped);
        QFETCH(int, lost);
        // Starts at a value no row expects, so a row with 0 losses passes only if escapeLatex
        // really writes the count.
        int counted = -1;
        QCOMPARE(TestCertificate::escapeLatex(typed, &counted), escaped);
        QCOMPARE(counted, lost);
        // The count is optional, and leaving it out must not change the text.
        QCOMPARE(TestCertificate::escapeLatex(typed), escaped);
    }

    // The fields in which characters became "?", as the test information names them, once each.
    void fieldsWithLostCharacters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QStringList>("lost");
        const QString alpha = QString::fromUtf16(u"\u03b1");
        // The quotes, the Polish letter and the euro sign are outside Latin-1 but printable, so
        // the list stays empty. Being replaced by "?" is what counts, not being rewritten.
        QTest::newRow("none") << "brand" << QString::fromUtf16(u"\u201eK\u0142\u201c \u20ac") << "a=O" << QStringList();
        QTest::newRow("brand") << "brand" << alpha << "a=O" << QStringList{"Appliance: Brand"};
        // Two places with losses give two entries, and their order matters, as the lists are
        // compared item by item. Names of tests are reported together as "Individual tests".
        QTest::newRow("address and a test") << "address" << QStringLiteral("x\U0001F600") << QString(alpha + "=O")
                                            << QStringList{"Laboratory: Address", "Individual tests"};
        QTest::newRow("reference") << "reference" << alpha << "a=O" << QStringList{"Report: Report reference"};
        // Two lost characters in one field still give one entry.
        QTest::newRow("shunt serial number") << "shunt" << alpha + alpha << "a=O"
                                             << QStringList{"Test equipment: Shunt serial number"};
    }

    void fieldsWithLostCharacters()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, notation);
        QFETCH(QStringList, lost);
        TestDetails d = fullDetails();
        if (field == QLatin1String("brand"))
            d.applianceDetails.brand = typed;
        else if (field == QLatin1String("address"))
            d.laboratoryDetails.labAddress = typed;
        else if (field == QLatin1String("reference"))
            d.reportReference = typed;
        else
            d.instrumentationDetails.testEquipmentDetails.shuntSerialNumber = typed;
        auto root = tree(notation);
        testsupport::stamp(*root, {0});
        // The placeholder must be gone afterwards. This shows that texSource replaces what the
        // caller's list held, even when nothing was lost.
        QStringList found{QStringLiteral("not set")};
        TestCertificate::texSource(d, *root, &found);
        QCOMPARE(found, lost);
    }

    void textFieldsAreEscaped()
    {
        TestDetails d = fullDetails();
        d.applianceDetails.brand = QStringLiteral("A_B {x}");
        d.laboratoryDetails.labAddress = QStringLiteral("a\nb");
        d.reportReference = QStringLiteral("50% &#$^~");
        const QByteArray source = sourceOf(d);
        compareLine(source, "ApplianceBrand", QStringLiteral("A\\_B \\{x\\}"));
        compareLine(source, "LabAddress", QStringLiteral("a\\\\{}b"));
        // The expected text comes from escapeLatex itself, so this line only shows that the field
        // passes through it. The escaping of each character is covered by escape().
        compareLine(source, "TestReportReference", TestCertificate::escapeLatex(d.reportReference));
    }

    void durations_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("warmUp");
        QTest::addColumn<qint64>("cycle");
        QTest::addColumn<QString>("warmUpLine"); // null: no line
        QTest::addColumn<QString>("cycleLine");
        const QString none;
        // Sampling with limited duration is the one combination here without a warm-up line. The
        // cycle line is printed in every row, but shows a time only for sampling in cyclic mode
        // and "n/a" otherwise, even though each row passes a cycle duration.
        QTest::newRow("sampling, limited duration") << int(SamplingMethod) << int(LimitedDurationMode) << qint64(600000)
                                                    << qint64(90000) << none << "n/a";
        QTest::newRow("sampling, cyclic") << int(SamplingMethod) << int(CyclicMode) << qint64(600000) << qint64(90000)
                                          << "00:10:00.000" << "00:01:30.000";
        QTest::newRow("sampling, non-cyclic") << int(SamplingMethod) << int(NonCyclicMode) << qint64(900000)
                                              << qint64(90000) << "00:15:00.000" << "n/a";
        QTest::newRow("average reading, cyclic") << int(AverageReadingMethod) << int(CyclicMode) << qint64(1800000)
                                                 << qint64(90000) << "00:30:00.000" << "n/a";
        QTest::newRow("direct reading, limited") << int(DirectMeterReadingMethod) << int(LimitedDurationMode)
                                                 << qint64(1800000) << qint64(90000) << "00:30:00.000" << "n/a";
        // Hours run on past 24 instead of turning into days: 90061001 ms is 25 h (90000000) + 1
        // min (60000) + 1 s (1000) + 1 ms.
        QTest::newRow("a day and more") << int(SamplingMethod) << int(CyclicMode) << qint64(86400000)
                                        << qint64(90061001) << "24:00:00.000" << "25:01:01.001";
    }

    void durations()
    {
        QFETCH(int, method);
        QFETCH(int, mode);
        QFETCH(qint64, warmUp);
        QFETCH(qint64, cycle);
        QFETCH(QString, warmUpLine);
        QFETCH(QString, cycleLine);
        TestDetails d = fullDetails();
        d.testParameters.measurementMethod = method;
        d.testParameters.productMode = mode;
        d.testParameters.warmUpDurationInMs = warmUp;
        d.testParameters.cycleDurationForCyclicModeInMs = cycle;
        const QByteArray source = sourceOf(d);
        compareLine(source, "WarmUpDuration", warmUpLine);
        compareLine(source, "CycleDuration", cycleLine);
    }

    void shunt_data()
    {
        // The type held by the QVariant decides the meaning: empty is no shunt (mode 0), an int is
        // a shunt type (mode 1), a float or double is a resistance in ohms (mode 2). An int must
        // therefore not be passed as a resistance.
        QTest::addColumn<QVariant>("shunt");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("value"); // null: no value, serial number and due date lines
        QTest::newRow("none") << QVariant() << "0" << QString();
        QTest::newRow("type") << QVariant(int(didarad::hal::KS200)) << "1" << "KS200";
        QTest::newRow("type, -P variant escaped") << QVariant(int(didarad::hal::KS200P)) << "1" << "KS200-{}P";
        QTest::newRow("resistance") << QVariant(0.1f) << "2" << "0.1 $\\Omega$";
        // Six significant digits, not decimals: 1234.5678 becomes 1234.57, while 0.1 is not padded
        // with zeros.
        QTest::newRow("resistance, 6 digits") << QVariant(1234.5678f) << "2" << "1234.57 $\\Omega$";
        QTest::newRow("resistance as double") << QVariant(0.05) << "2" << "0.05 $\\Omega$";
    }

    void shunt()
    {
        QFETCH(QVariant, shunt);
        QFETCH(QString, mode);
        QFETCH(QString, value);
        TestDetails d = fullDetails();
        d.instrumentationDetails.testEquipmentDetails.shunt = shunt;
        const QByteArray source = sourceOf(d);
        compareLine(source, "ShuntMode", mode);
        compareLine(source, "ShuntValue", value);
        // The serial number and due date are printed only together with a shunt value. Without a
        // shunt both lines must be missing, although the details still hold the texts.
        compareLine(source, "ShuntSerialNumber", value.isNull() ? QString() : QStringLiteral("S\\#12"));
        compareLine(source, "ShuntCalibrationDueDate", value.isNull() ? QString() : QStringLiteral("2025-{}06"));
    }

    void numbers_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("region");
        QTest::addColumn<float>("voltage");
        QTest::addColumn<float>("frequency");
        QTest::addColumn<float>("temperature");
        QTest::addColumn<float>("airspeed");
        QTest::addColumn<QString>("limitLine");
        QTest::addColumn<QString>("supplyLine");
        QTest::addColumn<QString>("temperatureLine");
        QTest::addColumn<QString>("airspeedLine");
        const QString degrees = QString(QChar(0xB0)) + QLatin1Char('C');
        // The supply values passed here are 0, yet 230 V and 50 Hz are expected: a named region
        // brings its own values, and only the custom region uses those passed to setRegion. Limit,
        // temperature and airspeed have two decimals (23.456 gives 23.46), while the supply values
        // are not padded.
        QTest::newRow("EuP 2013, Europe") << int(EuP2013) << int(didarad::model::Europe) << 0.0f << 0.0f << 23.456f
                                          << 0.1f << "0.50 W (EuP 2013)" << "230 V,{} 50 Hz (Europe)"
                                          << "23.46" + degrees << "0.10 m/s";
        QTest::newRow("with display, custom supply")
            << int(EuP2010WithDisplay) << int(didarad::model::CustomRegion) << 115.5f << 59.94f << 18.0f << 0.5f
            << "2.00 W (EuP 2010 with display)" << "115.5 V,{} 59.94 Hz (Custom)" << "18.00" + degrees << "0.50 m/s";
        // A custom limit has no value in watts to print, so "n/a" takes the place of the number
        // and the name follows as usual.
        QTest::newRow("custom limit") << int(CustomLimit) << int(didarad::model::NorthAmerica) << 0.0f << 0.0f
                                      << 28.0f << 0.0f << "n/a (Custom limit)" << "115 V,{} 60 Hz (North America)"
                                      << "28.00" + degrees << "0.00 m/s";
    }

    void numbers()
    {
        QFETCH(int, limit);
        QFETCH(int, region);
        QFETCH(float, voltage);
        QFETCH(float, frequency);
        QFETCH(float, temperature);
        QFETCH(float, airspeed);
        QFETCH(QString, limitLine);
        QFETCH(QString, supplyLine);
        QFETCH(QString, temperatureLine);
        QFETCH(QString, airspeedLine);
        TestDetails d = fullDetails();
        d.testParameters.regulationLimit = limit;
        d.testParameters.powerSupplyDetails.setRegion(region, voltage, frequency);
        d.testParameters.ambientTemperature = temperature;
        d.testParameters.airspeed = airspeed;
        const QByteArray source = sourceOf(d);
        compareLine(source, "RegulationLimit", limitLine);
        compareLine(source, "PowerSupply", supplyLine);
        compareLine(source, "AmbientTemperature", temperatureLine);
        compareLine(source, "Airspeed", airspeedLine);
        // The degree sign is the single byte 0xB0.
        QVERIFY(source.contains(QByteArray("\\AmbientTemperature{") + temperatureLine.toLatin1() + "}\n"));
    }

    void dates()
    {
        TestDetails d = fullDetails();
        d.date = QDate(2024, 3, 5);
        // Month and day have no leading zero here, unlike the start and end times below, where the
        // month has two digits and only the day is unpadded.
        QCOMPARE(valueOf(d, "TestDate"), QStringLiteral("2024-{}3-{}5"));
        // An invalid date must not make texSource fail; it prints as empty text.
        d.date = QDate();
        QCOMPARE(valueOf(d, "TestDate"), QStringLiteral(""));
    }

    // UTC whatever the machine's zone (the test runs in Europe/Berlin).
    void times_data()
    {
        QTest::addColumn<QList<qint64>>("timestamps");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("duration");
        QTest::newRow("epoch, 90 min") << QList<qint64>{0, 5400000} << "1970-{}01-{}1 00:00:00.000"
                                       << "1970-{}01-{}1 01:30:00.000" << "01:30:00.000";
        QTest::newRow("summer, ms") << QList<qint64>{1720000000123, 1720000001000} << "2024-{}07-{}3 09:46:40.123"
                                    << "2024-{}07-{}3 09:46:41.000" << "00:00:00.877";
        QTest::newRow("25 hours") << QList<qint64>{0, 3600000, 90000000} << "1970-{}01-{}1 00:00:00.000"
                                  << "1970-{}01-{}2 01:00:00.000" << "25:00:00.000";
        // 2^32 ms are 49 days, 17:02:47.296. Counted from 1 January this ends on 19 February, and
        // 49 * 24 + 17 gives the 1193 hours. A time cut to 32 bits would give a duration of 0.
        QTest::newRow("beyond 32 bits") << QList<qint64>{0, 4294967296} << "1970-{}01-{}1 00:00:00.000"
                                        << "1970-{}02-{}19 17:02:47.296" << "1193:02:47.296";
        // The end is the newest record the tests could use: one back in time, or one whose time
        // from the start does not fit 64 bits, is not.
        QTest::newRow("last an hour back") << QList<qint64>{1709629200000, 1709634600000, 1709625600000}
                                           << "2024-{}03-{}5 09:00:00.000" << "2024-{}03-{}5 10:30:00.000"
                                           << "01:30:00.000";
        // With no usable record after the start, the end falls back to the start and the duration
        // is zero, never negative.
        QTest::newRow("last before the start") << QList<qint64>{5400000, 0} << "1970-{}01-{}1 01:30:00.000"
                                               << "1970-{}01-{}1 01:30:00.000" << "00:00:00.000";
    }

    void times()
    {
        QFETCH(QList<qint64>, timestamps);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, duration);
        auto root = tree(QStringLiteral("a=O"));
        testsupport::stamp(*root, timestamps);
        const QByteArray source = TestCertificate::texSource(fullDetails(), *root);
        compareLine(source, "TestStart", start);
        compareLine(source, "TestEnd", end);
        compareLine(source, "TestDuration", duration);
    }

    // Records far apart: the end is the newest record the tests could use (given by its index;
    // its text is that of a start at its time), the duration its time from the start. Nothing
    // wraps, and UBSan stays silent.
    void endOfRecordsFarApart_data()
    {
        QTest::addColumn<QList<qint64>>("timestamps");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("duration");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 far = qint64(1) << 62;
        // From the first record to the second is -2^63 - 1 ms, one more than 64 bits can hold. The
        // extra 1000 and 999 are chosen to miss the range by exactly that 1.
        QTest::newRow("2^62 ms, then back beyond 2^63") << QList<qint64>{far + 1000, -far + 999} << 0 << "00:00:00.000";
        // The last record's time from the start would fit here, but it lies before the start. The
        // step back from the record before it is again -2^63 - 1 ms, so subtracting neighbours
        // would overflow too.
        QTest::newRow("2^62 ms on") << QList<qint64>{0, far + 1000, -far + 999} << 1 << "1281023894007:36:28.904";
        QTest::newRow("ends of 64 bits") << QList<qint64>{-max, max} << 0 << "00:00:00.000";
        // The last record is only 90 minutes after the start, but it follows one whose time from
        // the start does not fit. The expected end is still the start, so a later record in range
        // does not bring the end forward again.
        QTest::newRow("ends of 64 bits, then near the start") << QList<qint64>{-max, max, -max + 5400000} << 0
                                                              << "00:00:00.000";
    }

    void endOfRecordsFarApart()
    {
        QFETCH(QList<qint64>, timestamps);
        QFETCH(int, end);
        QFETCH(QString, duration);
        auto root = tree(QStringLiteral("a=O"));
        testsupport::stamp(*root, timestamps);
        const QByteArray source = TestCertificate::texSource(fullDetails(), *root);
        // A second tree whose only record is the expected end prints that time as its start. Both
        // texts come from the same formatting, so the rows need no written-out dates for years
        // this far off.
        auto endOnly = tree(QStringLiteral("a=O"));
        testsupport::stamp(*endOnly, {timestamps.at(end)});
        QCOMPARE(macroValue(source, QStringLiteral("TestEnd")),
                 macroValue(TestCertificate::texSource(fullDetails(), *endOnly), QStringLiteral("TestStart")));
        compareLine(source, "TestDuration", duration);
    }

    void powerResult_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("line");
        // "-.-" stands for no result, escaped like any other text. A result of 0 is a real
        // measurement and prints as 0.00, so the two must not be mixed up.
        QTest::newRow("none") << QVariant() << "-{}.-{}";
        QTest::newRow("rounded") << QVariant(0.4351f) << "0.44";
        QTest::newRow("zero") << QVariant(0.0f) << "0.00";
    }

    void powerResult()
    {
        QFETCH(QVariant, result);
        QFETCH(QString, line);
        auto root = tree(QStringLiteral("a=O"));
        root->setResult(result);
        compareLine(TestCertificate::texSource(fullDetails(), *root), "PowerResult", line);
    }

    void verdict_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("state");
        // Only a tree whose tests are all ok passes. One warning inside a group is enough for the
        // negative verdict, and in the last row the failure outranks the warning in the state.
        QTest::newRow("all ok") << "a=O; g(b=O; c=O)" << Passed << "Ok";
        QTest::newRow("warning") << "a=O; g(b=W; c=O)" << NotPassed << "Warning";
        QTest::newRow("unfinished") << "a=U; b=O" << NotPassed << "Unfinished";
        QTest::newRow("failed") << "a=F; b=W" << NotPassed << "Failed!";
    }

    // The class heads the verdict by the state.
    void verdict()
    {
        QFETCH(QString, notation);
        QFETCH(QString, verdict);
        QFETCH(QString, state);
        const QByteArray source = sourceOf(fullDetails(), notation);
        // No catalogue is loaded: the German line is the English source text.
        compareLine(source, "VerdictDe", verdict);
        compareLine(source, "VerdictEn", verdict);
        compareLine(source, "TestState", state);
    }

    // A program that speaks German prints the choices of the test information in German and
    // English.
    void choicesInGerman()
    {
        QTranslator german;
        QVERIFY(german.load(QStringLiteral("zirezer_uz"), gui::common::appDirPath(QStringLiteral("lang"))));
        // The choices are translated while the source is built, so both sources must be made
        // before the translator is removed. Removing it before the first comparison keeps German
        // texts out of the tests that follow, which expect English.
        QCoreApplication::installTranslator(&german);
        TestDetails d = fullDetails();
        d.testParameters.regulationLimit = EuP2013WithDisplay;
        const QByteArray source = sourceOf(d, QStringLiteral("a=F; b=O"));
        d.testParameters.productMode = NonCyclicMode;
        const QByteArray nonCyclic = sourceOf(d);
        QCoreApplication::removeTranslator(&german);
        compareLine(source, "Standard", QStringLiteral("IEC 62301:2011"));
        compareLine(source, "Method", QStringLiteral("Abtastverfahren / sampling"));
        compareLine(source, "ProductMode", QStringLiteral("zyklische Betriebsart / cyclic mode"));
        compareLine(source, "RegulationLimit", QStringLiteral("1.00 W (EuP 2013 mit Anzeige / EuP 2013 with display)"));
        compareLine(source, "PowerSupply", QStringLiteral("230 V,{} 50 Hz (Europa / Europe)"));
        const QString table = macroValue(source, QStringLiteral("ResultTable"));
        // The line feed in front ties each text to the start of a row. In the table the two
        // languages are joined by "/" without spaces, elsewhere by " / ".
        for (const QString& row : {QStringLiteral("\nPr\u00fcfung/Test & Ergebnis/Result & Details\\\\\n"),
                                   QStringLiteral("\na & Nicht bestanden!/Failed! & \\\\\n"),
                                   QStringLiteral("\nb & In Ordnung/Ok & \\\\\n")})
            QVERIFY2(table.contains(row), qPrintable(table));
        // The state stays in English only, even with the German catalogue, while the table row for
        // the same result has both languages.
        compareLine(source, "TestState", QStringLiteral("Failed!"));
        compareLine(nonCyclic, "CycleDuration", QStringLiteral("entf\u00e4llt / n/a"));
    }

    void resultTable_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("rows");
        // Without leaves the table still has its frame and heading, just no rows.
        QTest::newRow("no leaves") << "" << "";
        QTest::newRow("leaves in list order") << "b=O; a=F:over; c=U" << "b & Ok & \\\\\n"
                                                                         "a & Failed! & over\\\\\n"
                                                                         "c & Unfinished & \\\\\n";
        // Groups are walked in place: h and g give no row of their own, and their leaves y and z
        // appear between x and w, in the order written.
        QTest::newRow("groups give only their leaves")
            << "x=W; g(h(y=O); z=F); w=O" << "x & Warning & \\\\\ny & Ok & \\\\\nz & Failed! & \\\\\nw & Ok & \\\\\n";
        QTest::newRow("cells escaped") << "50% & up=F:P > 0,5 W_{x}"
                                       << "50\\% \\& up & Failed! & P \\textgreater{} 0,{}5 W\\_\\{x\\}\\\\\n";
    }

    void resultTable()
    {
        QFETCH(QString, notation);
        QFETCH(QString, rows);
        // The center environment is commented out by the leading percent signs, which are part of
        // the expected text, as are the line feeds at both ends.
        const QString expected = QStringLiteral("\n%\\begin{center}\n\\begin{tabular}{lll}\n"
                                                "Test & Result & Details\\\\\n\\hline\n")
                                 + rows + QStringLiteral("\\end{tabular}\n%\\end{center}\n");
        compareLine(sourceOf(fullDetails(), notation), "ResultTable", expected);
    }

    void errors_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("no power meter identification") << "idn" << "invalid idn string";
        QTest::newRow("standard outside its table")
            << "standard" << "invalid didarad::common::MeasurementStandard enum value: 7";
        QTest::newRow("limit outside its table") << "limit" << "illegal regulation limit: 9";
        QTest::newRow("region outside its table") << "region" << "invalid didarad::model::PowerSupplyRegion enum value: 17";
        QTest::newRow("shunt type outside its table") << "shunt" << "invalid didarad::hal::ShuntType enum value: 3";
    }

    void errors()
    {
        QFETCH(QString, field);
        QFETCH(QString, message);
        TestDetails d = fullDetails();
        auto& equipment = d.instrumentationDetails.testEquipmentDetails;
        // A default ScpiIdn holds no identification. The branches below set numbers that the
        // tables behind the names do not contain.
        if (field == QLatin1String("idn"))
            equipment.powermeterIdn = gui::common::ScpiIdn();
        else if (field == QLatin1String("standard"))
            d.testParameters.measurementStandard = 7;
        else if (field == QLatin1String("limit"))
            d.testParameters.regulationLimit = 9;
        else if (field == QLatin1String("region"))
            d.testParameters.powerSupplyDetails.setRegion(17, 230.0f, 50.0f);
        else
            equipment.shunt = QVariant(3);
        // Only building the source runs inside errorOf. Storing the bad values above must succeed,
        // since the check belongs to texSource and not to the setters.
        QCOMPARE(errorOf([&] { sourceOf(d); }), message);
    }

    void rootMustBeAMeasurementTest()
    {
        // A composite test that is not a measurement test. It fits the parameter type, so the
        // compiler accepts it and the refusal has to come at run time.
        class Plain : public ICompositeTest
        {
        public:
            QString name() const override { return QStringLiteral("plain"); }
        } plain;
        QCOMPARE(errorOf([&] { TestCertificate::texSource(fullDetails(), plain); }),
                 QStringLiteral("the root of the test tree is no measurement test"));
    }
};

// Runs the tests with a QCoreApplication, which installTranslator needs, but without a GUI, so no
// display is required. The moc file is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestCertificateSource)
#include "test_certificatesource.moc"
