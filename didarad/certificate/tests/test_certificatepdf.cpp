#include "didarad/certificate/src/testcertificate.h"
#include "didarad/certificate/tests/certificatesupport.h"
#include "didarad/certificate/tests/fakepdflatex.h"

#include "gui/common/src/filepath.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/common/tests/logcheck.h"
#include "gui/uitools/tests/guitestmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <csignal>
#include <numeric>

using didarad::certificate::TestCertificate;
using didarad::model::TestDetails;
using gui::common::appDirPath;
using testsupport::EnvironmentValue;
using testsupport::FakePdflatex;
using testsupport::FakePdfContent;
using testsupport::WritePdf;
using testsupport::fileContents;
using testsupport::loggedMessages;
using testsupport::writeFileContents;

namespace {

// How long a pdflatex run may take here, however busy the machine; the program's own limit is
// tried with runs that hang.
constexpr int kRunLimitMs = 600000;

// One production; waits for its signal.
struct Production
{
    // The initialisers run in the order of the members: the certificate comes first because both
    // spies connect to it, and the spies are in place before createPdf() can be called, so no
    // signal is missed.
    Production(const QString& target, const QString& resources = appDirPath(QStringLiteral("dist")),
               const TestDetails& details = testsupport::fullDetails(),
               QSharedPointer<didarad::common::ICompositeTest> tree = testsupport::fullTree(), QObject* parent = nullptr)
        : certificate(new TestCertificate(resources, details, tree, QFileInfo(target), parent)),
          created(certificate, &TestCertificate::pdfCreated),
          failed(certificate, &TestCertificate::pdfCreationFailed)
    {
        // With a parent, the certificate is left to the parent to delete; owned stays empty, as a
        // second owner would delete the object again if the parent went first.
        if (!parent)
            owned.reset(certificate);
        // A test that wants a shorter limit sets it after this constructor and before run(), as
        // fakeRuns() does with 300 ms.
        certificate->setRunTimeLimit(kRunLimitMs);
    }

    // True when exactly one signal came.
    bool run(int limitMs = 2 * kRunLimitMs)
    {
        // A failure may be signalled before this call returns; the spies count it, and finish()
        // then has nothing to wait for.
        certificate->createPdf();
        return finish(limitMs);
    }
    // Separate from run() so that a test can look at the running production between createPdf()
    // and the wait. The default limit is 1200000 ms, since two pdflatex runs may each use up their
    // 600000 ms.
    bool finish(int limitMs = 2 * kRunLimitMs)
    {
        // The result of the wait is dropped because the sum below tells the same: after a timeout
        // it is 0.
        if (created.isEmpty() && failed.isEmpty())
            (void)QTest::qWaitFor([&] { return !created.isEmpty() || !failed.isEmpty(); }, limitMs);
        // Success and failure both count as an orderly end, so a test must still look at error()
        // or created to learn which one came.
        return created.size() + failed.size() == 1;
    }
    // Also empty while no signal has come, so an empty text means success only after run() or
    // finish() returned true.
    QString error() const { return failed.isEmpty() ? QString() : failed.first().first().toString(); }

    // Must stay the first member, as the spies are built from it. On destruction the spies go
    // before owned deletes the certificate.
    TestCertificate* certificate;
    std::unique_ptr<TestCertificate> owned;
    QSignalSpy created;
    QSignalSpy failed;
};

QString normalised(QString text)
{
    text.replace(QChar(0xA0), QLatin1Char(' '));
    text.remove(QChar(0xAD));
    return text.simplified();
}

// Empty when the program is not on the PATH; initTestCase() relies on that to stop early with a
// clear message.
QString toolPath(const char* name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

// The PDF's text in content order, whitespace normalised.
QString pdfText(const QString& pdf)
{
    QProcess pdftotext;
    pdftotext.start(toolPath("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                           QStringLiteral("-")});
    // False after 30 s and also when the program could not be started. The marker is returned in
    // place of the text, so that the failing comparison prints the cause.
    if (!pdftotext.waitForFinished(30000))
        return QStringLiteral("<pdftotext did not end>");
    return normalised(QString::fromUtf8(pdftotext.readAllStandardOutput()));
}

// pdffonts' line of each font the PDF uses.
QStringList pdfFonts(const QString& pdf)
{
    QProcess pdffonts;
    pdffonts.start(toolPath("pdffonts"), {pdf});
    if (!pdffonts.waitForFinished(30000))
        return {QStringLiteral("<pdffonts did not end>")};
    // Two lines of head.
    return QString::fromUtf8(pdffonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
}

// Texts joined from single words carry no blanks, so what they are compared with must lose its own
// blanks and line ends first. A long word that was broken over lines then also matches.
QString withoutBlanks(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// A word as pdftotext finds it, and where it stands on its page (points from the top left).
struct PdfWord
{
    QString text;
    QRectF box;
};

// The order of the words carries meaning: headBottom() takes the first one for the head line, and
// footerTop() takes the last matching label for the footer.
struct PdfPage
{
    QSizeF size;
    QList<PdfWord> words; // in the order the page prints them
};

// Asks pdftotext for its XHTML with bounding boxes and turns the page and word elements into
// lists. A failed or slow run gives an empty list, which the caller has to check.
QList<PdfPage> pdfPages(const QString& pdf)
{
    QProcess pdftotext;
    pdftotext.start(toolPath("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                           QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        return {};
    QXmlStreamReader xml(pdftotext.readAllStandardOutput());
    QList<PdfPage> pages;
    // atEnd() is also true after a parse error, so broken output ends the loop with the pages read
    // so far.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A copy of the attributes, which stays valid when readElementText() below moves the
        // reader on to the end of the word element.
        const QXmlStreamAttributes a = xml.attributes();
        // An attribute that is missing reads as 0.
        const auto number = [&a](const char* name) { return a.value(QLatin1String(name)).toDouble(); };
        if (xml.name() == QLatin1String("page")) {
            pages.append({QSizeF(number("width"), number("height")), {}});
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            const QRectF box(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
            pages.last().words.append({xml.readElementText(), box});
        }
    }
    return pages;
}

// The footer begins with the last reference label of a page; what lies in its band.
double footerTop(const PdfPage& page)
{
    // Each match overwrites the one before, so the label printed last on the page wins. Without a
    // label the result stays -1, which layoutFaults() reports and which leaves bodyText() no words
    // of that page.
    double top = -1.0;
    for (const PdfWord& word : page.words)
        if (word.text == QLatin1String("Berichtsnummer"))
            top = word.box.top();
    return top;
}

// Pages after the first begin with a head line; where it ends.
double headBottom(const PdfPage& page, qsizetype index)
{
    // On the first page 0 means that there is no head, so the body begins at the upper edge. On
    // later pages this relies on the head line being printed before the other words.
    return index == 0 || page.words.isEmpty() ? 0.0 : page.words.first().box.bottom();
}

// What the footer shows of the reference: the whole, or the beginning of it and an ellipsis.
bool footerShowsReference(const QString& shown, const QString& reference, bool shortened)
{
    // Both texts come without blanks, as the words of the footer are joined without any.
    if (!shortened)
        return shown == reference;
    const QChar ellipsis(0x2026);
    // For the reference "Auftrag4711", "Auf…" passes: it has more than one character, "Auf" begins
    // the reference and 3 is less than 11. An ellipsis alone fails, and so does the whole
    // reference with an ellipsis behind it, as nothing was cut off there.
    return shown.size() > 1 && shown.endsWith(ellipsis) && reference.startsWith(shown.chopped(1))
           && shown.size() - 1 < reference.size();
}

// Words off the paper, words printed over others, and anything in the head or the footer but
// the title, the reference (shortened or whole) and the page number.
QStringList layoutFaults(const QList<PdfPage>& pages, const QString& reference, bool shortened = false)
{
    // Gathers the faults of the whole document instead of stopping at the first, so that one
    // failing run shows how far the damage goes.
    QStringList faults;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const PdfPage& page = pages.at(p);
        const QRectF paper(QPointF(0, 0), page.size);
        const double head = headBottom(page, p);
        const double footer = footerTop(page);
        QString headText;
        QString footerText;
        for (qsizetype i = 0; i < page.words.size(); ++i) {
            const PdfWord& word = page.words.at(i);
            if (!paper.contains(word.box))
                faults << QStringLiteral("page %1: '%2' off the paper").arg(p + 1).arg(word.text);
            // Neighbours may touch.
            const QRectF core = word.box.adjusted(0.5, 0.5, -0.5, -0.5);
            // Comparing with earlier words alone reports a pair once. Only the current box is
            // shrunk: if a neighbour ends at 100 and this word begins at 99.6, its core begins at
            // 100.1 and passes; beginning at 99.2 gives 99.7, a fault if the two also share some
            // height.
            for (qsizetype j = 0; j < i; ++j)
                if (core.intersects(page.words.at(j).box))
                    faults << QStringLiteral("page %1: '%2' over '%3'").arg(p + 1).arg(word.text, page.words.at(j).text);
            // A word counts for the footer as soon as its lower edge passes the top of the label.
            // A body word that reaches into the band therefore spoils the text expected there and
            // is reported below.
            if (word.box.bottom() > footer)
                footerText += word.text;
            else if (word.box.top() < head)
                headText += word.text;
        }
        // Index 0 is left out because the first page has no head line. The expected text has no
        // blanks, since the words were joined without them.
        if (p > 0 && headText != QString::fromUtf8("Prüfbericht/Testcertificate"))
            faults << QStringLiteral("page %1: the head reads '%2'").arg(p + 1).arg(headText);
        const QString label = QStringLiteral("Berichtsnummer/Reportreference:");
        // Both places of a marker are filled by one arg(): the second of five pages gives
        // "Seite2von5/Page2of5".
        const QString number = QStringLiteral("Seite%1von%2/Page%1of%2").arg(p + 1).arg(pages.size());
        // The order of the conditions matters: label and page number are known to be there before
        // they are cut off. "Berichtsnummer/Reportreference:PB-2024/017Seite2von5/Page2of5" leaves
        // "PB-2024/017" to compare.
        if (footer < 0 || !footerText.startsWith(label) || !footerText.endsWith(number)
            || !footerShowsReference(footerText.mid(label.size()).chopped(number.size()), withoutBlanks(reference), shortened))
            faults << QStringLiteral("page %1: the footer reads '%2'").arg(p + 1).arg(footerText);
    }
    return faults;
}

// The text between the head and the footer of all pages, or of the first ones, without blanks
// and line ends.
QString bodyText(const QList<PdfPage>& pages, qsizetype count = -1)
{
    // The bodies of the pages are joined directly, with heads and footers left out, so a field
    // that runs over a page break is still found as one piece.
    QString text;
    // A negative count takes the whole document, and a count beyond the last page is cut to the
    // number of pages.
    for (qsizetype p = 0; p < (count < 0 ? pages.size() : std::min(count, pages.size())); ++p) {
        const PdfPage& page = pages.at(p);
        // The same limits as in layoutFaults(), so a word that was counted there as head or footer
        // is not taken for body text here.
        const double head = headBottom(page, p);
        const double footer = footerTop(page);
        for (const PdfWord& word : page.words)
            if (word.box.top() >= head && word.box.bottom() <= footer)
                text += word.text;
    }
    return text;
}

// Texts typed into the fields of one real certificate, and how they must read in its PDF.
struct TypedText
{
    // The name becomes the name of the test row. SECRET in typed and in shown stands for the path
    // of the secret file and is replaced in both before use.
    const char* name;
    const char16_t* typed;
    const char16_t* shown;
};

// Entry i goes into field i of textFields(), so a new entry needs a new field there as well. Where
// shown differs from typed it states a rule: tabs, line ends and no-break spaces read as a blank,
// a soft hyphen disappears, and control characters and characters that cannot be printed become
// "?".
const TypedText TypedTexts[] = {
    {"ASCII !-@", u"!\"#$%&'()*+,-./0123456789:;<=>?@", u"!\"#$%&'()*+,-./0123456789:;<=>?@"},
    {"ASCII A-`", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"},
    {"ASCII a-~", u"abcdefghijklmnopqrstuvwxyz{|}~", u"abcdefghijklmnopqrstuvwxyz{|}~"},
    {"Latin-1 A0-AF", u"x\u00a0\u00a1\u00a2\u00a3\u00a4\u00a5\u00a6\u00a7\u00a8\u00a9\u00aa\u00ab\u00ac\u00ad\u00ae\u00af",
     u"x \u00a1\u00a2\u00a3\u00a4\u00a5\u00a6\u00a7\u00a8\u00a9\u00aa\u00ab\u00ac\u00ae\u00af"},
    {"Latin-1 B0-BF", u"\u00b0\u00b1\u00b2\u00b3\u00b4\u00b5\u00b6\u00b7\u00b8\u00b9\u00ba\u00bb\u00bc\u00bd\u00be\u00bf",
     u"\u00b0\u00b1\u00b2\u00b3\u00b4\u00b5\u00b6\u00b7\u00b8\u00b9\u00ba\u00bb\u00bc\u00bd\u00be\u00bf"},
    {"Latin-1 C0-DF", u"\u00c0\u00c1\u00c2\u00c3\u00c4\u00c5\u00c6\u00c7\u00c8\u00c9\u00ca\u00cb\u00cc\u00cd\u00ce\u00cf "
                      u"\u00d0\u00d1\u00d2\u00d3\u00d4\u00d5\u00d6\u00d7\u00d8\u00d9\u00da\u00db\u00dc\u00dd\u00de\u00df",
     u"\u00c0\u00c1\u00c2\u00c3\u00c4\u00c5\u00c6\u00c7\u00c8\u00c9\u00ca\u00cb\u00cc\u00cd\u00ce\u00cf "
     u"\u00d0\u00d1\u00d2\u00d3\u00d4\u00d5\u00d6\u00d7\u00d8\u00d9\u00da\u00db\u00dc\u00dd\u00de\u00df"},
    {"Latin-1 E0-FF", u"\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef "
                      u"\u00f0\u00f1\u00f2\u00f3\u00f4\u00f5\u00f6\u00f7\u00f8\u00f9\u00fa\u00fb\u00fc\u00fd\u00fe\u00ff",
     u"\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef "
     u"\u00f0\u00f1\u00f2\u00f3\u00f4\u00f5\u00f6\u00f7\u00f8\u00f9\u00fa\u00fb\u00fc\u00fd\u00fe\u00ff"},
    {"control characters", u"a\u0001b\u007fc\u0085d\te", u"a?b?c?d e"},
    {"beyond Latin-1", u"\u03a9 \u20ac \u0142 \U0001F600 \u03b1", u"\u03a9 \u20ac \u0142 ? ?"},
    {"line breaks", u"\nfirst\n\nsecond\r\nthird\rfourth\n", u"first second third fourth"},
    {"bracket and star after a break", u"x\n[1]\n*y", u"x [1] *y"},
    {"input of a file", u"\\input{SECRET}", u"\\input{SECRET}"},
    {"TeX notation", u"^^5c ^^41 \\def\\x{y}\\x #1", u"^^5c ^^41 \\def\\x{y}\\x #1"},
    {"German shorthands", u"\"a \"| \"` \"- \"~", u"\"a \"| \"` \"- \"~"},
    {"ligatures", u"-- --- << >> ,, !` ?` '' `` fi ffl", u"-- --- << >> ,, !` ?` '' `` fi ffl"},
};

// Characters beyond ISO 8859-1 that the certificate's fonts print, by kind.
struct Printable
{
    // The name becomes the row of beyondLatin1(); the characters go one by one through
    // betweenLetters() into a single field.
    const char* name;
    const char16_t* characters;
};

// Entry i goes into field i of allTextFields(), so the list has to stay shorter than that one. The
// characters must fit one UTF-16 unit, as betweenLetters() walks through QChars and would tear a
// surrogate pair apart.
const Printable Printables[] = {
    {"Latin Extended-A, 0100-011F", u"\u0100\u0101\u0102\u0103\u0104\u0105\u0106\u0107\u0108\u0109\u010a\u010b\u010c\u010d\u010e\u010f"
                                    u"\u0110\u0111\u0112\u0113\u0114\u0115\u0116\u0117\u0118\u0119\u011a\u011b\u011c\u011d\u011e\u011f"},
    {"Latin Extended-A, 0120-013F", u"\u0120\u0121\u0122\u0123\u0124\u0125\u0126\u0127\u0128\u0129\u012a\u012b\u012c\u012d\u012e\u012f"
                                    u"\u0130\u0131\u0132\u0133\u0134\u0135\u0136\u0137\u0138\u0139\u013a\u013b\u013c\u013d\u013e\u013f"},
    {"Latin Extended-A, 0140-015F", u"\u0140\u0141\u0142\u0143\u0144\u0145\u0146\u0147\u0148\u0149\u014a\u014b\u014c\u014d\u014e\u014f"
                                    u"\u0150\u0151\u0152\u0153\u0154\u0155\u0156\u0157\u0158\u0159\u015a\u015b\u015c\u015d\u015e\u015f"},
    {"Latin Extended-A, 0160-017F", u"\u0160\u0161\u0162\u0163\u0164\u0165\u0166\u0167\u0168\u0169\u016a\u016b\u016c\u016d\u016e\u016f"
                                    u"\u0170\u0171\u0172\u0173\u0174\u0175\u0176\u0177\u0178\u0179\u017a\u017b\u017c\u017d\u017e\u017f"},
    {"quotes", u"\u201e\u201c\u201d\u201a\u2018\u2019\u2039\u203a"},
    {"dashes", u"\u2010\u2011\u2012\u2013\u2014\u2015\u2212"},
    {"symbols", u"\u2026\u20ac\u2022\u2030\u2020\u2021\u2122\u03bc\u03a9\u1e9e"},
};

// Each character between two letters x: the text taken from the PDF shows no blank beside it.
QString betweenLetters(const QString& characters)
{
    // The characters "ab" become "xax xbx". The blank between the groups lets the line wrap there,
    // and normalised() turns such a wrap back into a blank.
    QStringList words;
    for (const QChar c : characters)
        words << QStringLiteral("x%1x").arg(c);
    return words.join(QLatin1Char(' '));
}

// The text fields the typed texts go into, in the order of TypedTexts.
QList<QString*> textFields(TestDetails& d)
{
    // The pointers lead into d itself: they hold as long as d lives, and writing through them does
    // not touch copies made earlier. The order pairs the fields with TypedTexts.
    auto& appliance = d.applianceDetails;
    auto& lab = d.laboratoryDetails;
    auto& equipment = d.instrumentationDetails.testEquipmentDetails;
    return {&appliance.brand,
            &appliance.model,
            &appliance.type,
            &appliance.serialNumber,
            &appliance.productDescription,
            &appliance.manufacturerDetails,
            &appliance.sourceForProductModes,
            &d.productModeDetails.name,
            &d.productModeDetails.configurationDescription,
            &lab.labName,
            &lab.labAddress,
            &lab.labSite,
            &d.instrumentationDetails.measurementSetup,
            &equipment.powermeterCalibrationDueDate,
            &equipment.shuntSerialNumber};
}

// Every field an operator types into, the report reference apart.
QList<QString*> allTextFields(TestDetails& d)
{
    // The two further fields are appended as 15 and 16, so the lower indexes mean the same field
    // as in textFields(). Test data names fields by these numbers.
    QList<QString*> fields = textFields(d);
    auto& equipment = d.instrumentationDetails.testEquipmentDetails;
    fields << &d.laboratoryDetails.testOfficers << &equipment.shuntCalibrationDueDate;
    return fields;
}

// A word of the length without a blank, or that many lines, different for each field.
QString longText(const QString& kind, int field, int length)
{
    // For field 4 and length 3 this gives "F4 Zeile 1", "F4 Zeile 2" and "F4 Zeile 3". Field and
    // line number make a lost or swapped line show.
    if (kind == QLatin1String("lines")) {
        QStringList lines;
        for (int i = 1; i <= length; ++i)
            lines << QStringLiteral("F%1 Zeile %2").arg(field).arg(i);
        return lines.join(QLatin1Char('\n'));
    }
    // The character at a position depends on the position alone. For field 4 the word starts as
    // "F4:" with 3 characters, so index 3 follows, giving "F4:defghij-klm"; after 44 characters
    // the letters repeat. The prefix keeps one field's word from being taken for another's.
    const QString letters = QString::fromUtf8("abcdefghij-klmnopqrst_uvwxyz\\äöüß0123456789/");
    QString word = QStringLiteral("F%1:").arg(field);
    while (word.size() < length)
        word += letters.at(word.size() % letters.size());
    return word;
}

} // namespace

// The two functions ahead of the private slots are plain members, so Qt Test does not run them as
// tests; initTestCase() calls them once. What they store is not changed afterwards, which lets the
// tests that read it run in any order.
class TestCertificatePdf : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_realText;     // of the certificate with the typed texts
    // Empty when the certificate was created. typedTextsAsTyped() checks it ahead of the text, so
    // that a failed production shows its reason and not just a missing word.
    QString m_realError;
    QStringList m_realFonts; // of its PDF, as pdffonts lists them
    QStringList m_homeFiles; // written below HOME while it was made
    QString m_beyondText;   // of the certificate with characters beyond ISO 8859-1
    QString m_beyondError;
    QStringList m_beyondFonts;
    QString m_secret;       // a TeX file outside the certificate's folder

    // The default name is shared by many tests, and cleanup() removes that file after each of
    // them. Files under other names stay until the temporary folder goes.
    QString target(const QString& name = QStringLiteral("report.pdf")) const { return m_dir.filePath(name); }

    void realCertificateWithTypedTexts()
    {
        TestDetails details = testsupport::fullDetails();
        const QList<QString*> fields = textFields(details);
        // The loop below indexes TypedTexts by the number of fields, so both must have the same
        // length. A failed check leaves this function only, but it still marks initTestCase() as
        // failed, and then no test runs.
        QCOMPARE(fields.size(), qsizetype(std::size(TypedTexts)));
        for (qsizetype i = 0; i < fields.size(); ++i)
            *fields[i] = QString::fromUtf16(TypedTexts[i].typed).replace(QStringLiteral("SECRET"), m_secret);
        // The parser ends a name only at "=", "(", ";" or ")", so percent sign, braces and
        // backslash reach the leaf's name. The leaf fails with details over two lines; its name
        // and its state are looked up later by the last two rows of typedTextsAsTyped().
        auto tree = testsupport::tree(QStringLiteral("50% & <b> \\x_{y}=F:a\nb; g(Stability=W:waiting)"));
        testsupport::stamp(*tree, {1709629200000, 1709634600000});
        tree->setResult(QVariant(0.6123f));

        const QString pdf = target(QStringLiteral("typed.pdf"));
        // A home of its own, watched: TeX may write nothing there, as a font it makes at run time.
        QTemporaryDir home;
        {
            // The block gives HOME its old value back before the PDF tools run below, so what lies
            // in the watched folder comes from the production and not from them.
            EnvironmentValue homeValue("HOME", QFile::encodeName(home.path()));
            Production p(pdf, appDirPath(QStringLiteral("dist")), details, tree);
            QVERIFY(p.run());
            m_realError = p.error();
        }
        m_realText = pdfText(pdf);
        m_realFonts = pdfFonts(pdf);
        // Hidden entries must be asked for, since programs tend to write to dot folders in a home,
        // and those would otherwise be passed over.
        QDirIterator written(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (written.hasNext())
            m_homeFiles << written.next();
    }

    void realCertificateBeyondLatin1()
    {
        TestDetails details = testsupport::fullDetails();
        const QList<QString*> fields = allTextFields(details);
        // Keeps the index below within the fields. The fields that get no characters keep their
        // values from fullDetails().
        QVERIFY(fields.size() > qsizetype(std::size(Printables)));
        for (qsizetype i = 0; i < qsizetype(std::size(Printables)); ++i)
            *fields[i] = betweenLetters(QString::fromUtf16(Printables[i].characters));
        const QString pdf = target(QStringLiteral("beyond.pdf"));
        Production p(pdf, appDirPath(QStringLiteral("dist")), details);
        QVERIFY(p.run());
        m_beyondError = p.error();
        m_beyondText = pdfText(pdf);
        m_beyondFonts = pdfFonts(pdf);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Stops here when a tool is missing: a failed initTestCase() keeps the tests from running,
        // so they do not fail one after the other for the same cause.
        QVERIFY2(!toolPath("pdflatex").isEmpty() && !toolPath("pdftotext").isEmpty(),
                 "pdflatex and pdftotext are needed (TeX Live, poppler-utils)");
        // Must be set before the first certificate is made, because its path is typed into a field
        // as \input{...}. Were TeX to carry out that command, LEAKED would stand in the PDF.
        m_secret = m_dir.filePath(QStringLiteral("secret.tex"));
        QVERIFY(writeFileContents(m_secret, "LEAKED\n"));
        realCertificateWithTypedTexts();
        realCertificateBeyondLatin1();
    }

    void cleanup()
    {
        // Runs after each row too, so a PDF left by one row cannot pass for the result of the
        // next. A missing file is no error here.
        QFile::remove(target());
    }

    // The real pdflatex makes the certificate; its text shows every field as typed.
    void typedTextsAsTyped_data()
    {
        // Data functions run after initTestCase(), so m_secret is already set and gives the same
        // path that was typed.
        QTest::addColumn<QString>("shown");
        for (const TypedText& t : TypedTexts)
            QTest::newRow(t.name) << QString::fromUtf16(t.shown).replace(QStringLiteral("SECRET"), m_secret);
        // These two come from the test tree of the certificate, not from its text fields.
        QTest::newRow("result table cell") << "50% & <b> \\x_{y}";
        QTest::newRow("state cell") << "Failed!";
    }

    void typedTextsAsTyped()
    {
        QFETCH(QString, shown);
        QVERIFY2(m_realError.isEmpty(), qPrintable(m_realError));
        QVERIFY2(m_realText.contains(normalised(shown)), qPrintable(m_realText));
    }

    void realCertificateIsWhole()
    {
        QVERIFY2(m_realError.isEmpty(), qPrintable(m_realError));
        QVERIFY(!m_realText.contains(QStringLiteral("LEAKED")));
        // The second run resolves the page count.
        QVERIFY2(m_realText.contains(QRegularExpression(QStringLiteral("Seite 1 von [1-9]"))), qPrintable(m_realText));
        // The reference keeps its value from fullDetails(), as it is not among the fields
        // overwritten. "0.61 W" is the tree's result 0.6123 rounded to two places, and the verdict
        // follows from the failed leaf.
        for (const char* label : {"Prüfbericht", "Test certificate", "PB-2024/017", "QVN TarvoP7", "0.61 W",
                                  "nicht bestanden / not passed"})
            QVERIFY2(m_realText.contains(QString::fromUtf8(label)), label);
    }

    void beyondLatin1_data()
    {
        QTest::addColumn<QString>("characters");
        for (const Printable& p : Printables)
            QTest::newRow(p.name) << QString::fromUtf16(p.characters);
    }

    // Every character of the T1 and TS1 fonts is printed, none as "?", and reads as typed.
    void beyondLatin1()
    {
        QFETCH(QString, characters);
        QVERIFY2(m_beyondError.isEmpty(), qPrintable(m_beyondError));
        // A character replaced by "?" would read "x?x" and break the match, and so would a blank
        // beside it.
        QVERIFY2(m_beyondText.contains(betweenLetters(characters)), qPrintable(m_beyondText));
    }

    // From the fonts embedded for the certificate, none made at run time as bitmaps.
    void noFontMadeAtRunTime()
    {
        // pdfTeX embeds bitmap fonts as Type 3, so these words in a line of pdffonts give such a
        // font away. An empty list would pass the loop without a check, so it is refused first.
        for (const QStringList& fonts : {m_realFonts, m_beyondFonts}) {
            QVERIFY(!fonts.isEmpty());
            for (const QString& font : fonts)
                QVERIFY2(!font.contains(QLatin1String("Type 3")), qPrintable(fonts.join(QLatin1Char('\n'))));
        }
    }

    // TeX writes nothing outside the certificate's folder and the target.
    void nothingWrittenInHome()
    {
        // A production that failed early would leave the list empty as well, so the error is
        // checked before the list means anything.
        QVERIFY2(m_realError.isEmpty(), qPrintable(m_realError));
        QCOMPARE(m_homeFiles, QStringList());
    }

    void realVariants_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("heads"); // of the result table, at least
        // "Test Result Details Urteil" matches only when nothing stands between the head of the
        // table and the verdict, which shows that the table has no rows. "-.- W" is printed as no
        // result was set on the tree.
        QTest::newRow("empty details, no leaves, no shunt, limited duration, unfinished")
            << "minimal" << QStringList{"Aufwärmzeit / Warm-up duration entfällt / n/a",
                                         "Externer Messwiderstand / External current shunt keiner / none",
                                         "Gemessene Leistung / Measured power -.- W", "Test Result Details Urteil",
                                         "nicht abgeschlossen / not completed", "were NOT satisfied"} << 1;
        // Even leaves are Ok and odd ones fail, so test 0 and test 79 are the first and the last
        // row with their states. Two heads show that the table's head is repeated on a following
        // page.
        QTest::newRow("result table over pages")
            << "long" << QStringList{"Widerstand / Resistance: 0.1 \u2126", "test 0 Ok", "test 79 Failed!"} << 2;
    }

    // The class typesets what the source leaves out or makes long.
    void realVariants()
    {
        QFETCH(QString, variant);
        QFETCH(QStringList, shown);
        QFETCH(int, heads);
        TestDetails details;
        QSharedPointer<didarad::common::ICompositeTest> tree;
        if (variant == QLatin1String("minimal")) {
            // The one identity that cannot be left out: without it the production fails with
            // "invalid idn string" before pdflatex runs.
            details.instrumentationDetails.testEquipmentDetails.powermeterIdn = gui::common::ScpiIdn("QVN,TarvoS1,1,1.0");
            details.testParameters.measurementMethod = didarad::common::SamplingMethod;
            details.testParameters.productMode = didarad::common::LimitedDurationMode;
            tree = testsupport::tree(QString());
        } else {
            details = testsupport::fullDetails();
            // A plain resistance as float takes the place of the shunt type that fullDetails()
            // sets, and is expected back as "0.1 Ω".
            details.instrumentationDetails.testEquipmentDetails.shunt = QVariant(0.1f);
            QStringList leaves;
            // Makes leaves such as "test 0=O:xxx..." in the parser's notation, with 40 letters of
            // details. Joined by semicolons within g(...), they form one group of 80 rows.
            for (int i = 0; i < 80; ++i)
                leaves << QStringLiteral("test %1=%2:%3").arg(i).arg(i % 2 ? 'F' : 'O').arg(QString(40, QLatin1Char('x')));
            tree = testsupport::tree(QStringLiteral("g(%1)").arg(leaves.join(QLatin1Char(';'))));
        }
        testsupport::stamp(*tree, {0});
        const QString pdf = target(QStringLiteral("variant.pdf"));
        Production p(pdf, appDirPath(QStringLiteral("dist")), details, tree);
        QVERIFY(p.run());
        QVERIFY2(p.error().isEmpty(), qPrintable(p.error()));
        const QString text = pdfText(pdf);
        for (const QString& s : shown)
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" not in: ") + text));
        // A lower bound, since the number of pages the table takes depends on the layout.
        QVERIFY(text.count(QStringLiteral("Test Result Details")) >= heads);
    }

    void everyCharacterOnAPage_data()
    {
        QTest::addColumn<QString>("kind");      // of the fields' texts: "word" or "lines"
        QTest::addColumn<int>("length");        // in characters or lines
        QTest::addColumn<QList<int>>("fields"); // indexes into allTextFields()
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("shortened"); // in the footer
        // Needed only to count the fields: all becomes 0 to 16, the valid indexes into
        // allTextFields().
        TestDetails d;
        QList<int> all(allTextFields(d).size());
        std::iota(all.begin(), all.end(), 0);
        // Each piece carries the length reached so far, which gives "Auftrag 4711-B/0", then /17,
        // then /35. No two pieces are alike, so a part that is lost or printed in the wrong place
        // breaks the comparison.
        QString words;
        while (words.size() < 150)
            words += QStringLiteral("Auftrag 4711-B/%1 ").arg(words.size());
        // The number 99 is no index of a field, so the reference differs from the words in the
        // fields and cannot be found in one of them by mistake.
        QTest::newRow("words of 300 characters") << "word" << 300 << all << longText(QStringLiteral("word"), 99, 150) << false;
        // Brand, product description, test officers (twice on the page), the last field.
        QTest::newRow("fields of 200 lines") << "lines" << 200 << QList<int>{0, 4, 15, 16} << "PB-2024/017" << false;
        QTest::newRow("reference of 150 characters in words") << "word" << 0 << QList<int>{} << words.left(150).trimmed()
                                                              << false;
        QTest::newRow("reference with an empty line") << "word" << 0 << QList<int>{} << "a\n\nb" << false;
        // Goes on from the same words; the rows above hold their own cut of 150 characters
        // already. This is the one row whose footer has to shorten the reference.
        while (words.size() < 2000)
            words += QStringLiteral("Auftrag 4711-B/%1 ").arg(words.size());
        QTest::newRow("reference of 2000 characters") << "word" << 0 << QList<int>{} << words.left(2000).trimmed() << true;
    }

    // Long words break, long fields go on over pages, the reference wraps in the footer: every
    // typed character stands on the paper, above the footer line, printed over nothing.
    void everyCharacterOnAPage()
    {
        QFETCH(QString, kind);
        QFETCH(int, length);
        QFETCH(QList<int>, fields);
        QFETCH(QString, reference);
        QFETCH(bool, shortened);
        TestDetails details = testsupport::fullDetails();
        details.reportReference = reference;
        // The texts are written through these pointers before the certificate is created, because
        // it takes its own copy of the details.
        const QList<QString*> all = allTextFields(details);
        // The reference is in the list too, so it has to stand whole in the body even where the
        // footer shortens it.
        QStringList typed{reference};
        for (const int field : fields) {
            *all.at(field) = longText(kind, field, length);
            typed << *all.at(field);
        }
        const QString pdf = target(QStringLiteral("long.pdf"));
        Production p(pdf, appDirPath(QStringLiteral("dist")), details);
        QVERIFY(p.run());
        QVERIFY2(p.error().isEmpty(), qPrintable(p.error()));
        const QList<PdfPage> pages = pdfPages(pdf);
        QVERIFY(!pages.isEmpty());
        const QStringList faults = layoutFaults(pages, reference, shortened);
        // Shows the first ten faults; a shifted page can easily give hundreds.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 10).join(QLatin1Char('\n'))));
        const QString body = bodyText(pages);
        for (const QString& text : typed)
            QVERIFY2(body.contains(withoutBlanks(text)), qPrintable(QStringLiteral("not on a page: ") + text.left(100)));
        // Stricter than the loop above, which would accept a reference that runs on from page 1 to
        // page 2.
        QVERIFY2(bodyText(pages, 1).contains(withoutBlanks(reference)), "the reference is not whole on page 1");
    }

    // pdflatex stops at a source line longer than its buffer and tells so only on the terminal,
    // not in its log.
    void abortedRunShowsItsError()
    {
        TestDetails details = testsupport::fullDetails();
        // Must stay longer than the line buffer of the installed TeX, otherwise the run does not
        // stop and the test fails.
        details.applianceDetails.brand = QString(300000, QLatin1Char('x'));
        Production p(target(), appDirPath(QStringLiteral("dist")), details);
        QVERIFY(p.run());
        const QString error = p.error();
        // The buffer size is matched as digits because it depends on the TeX installation. The $
        // at the end demands that nothing of the terminal output follows these two lines.
        static const QRegularExpression shown(QStringLiteral(
            "pdflatex run 1 ended with exit code 1\npdflatex's output:\n"
            "! Unable to read an entire line---bufsize=[0-9]+\\.\nPlease increase buf_size in texmf\\.cnf\\.$"));
        QVERIFY2(error.contains(shown), qPrintable(error));
    }

    void fakeRuns_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<int>("runs");
        QTest::addColumn<QString>("reason"); // empty: created
        // The text is unescaped twice, by C++ and by the shell's printf: the four backslashes
        // before Foo end as one in the log, "l.7 \Foo".
        const QString log = QStringLiteral("printf 'This is a log\\n! Undefined control sequence.\\nl.7 \\\\Foo\\n' > certificate.log");
        QTest::newRow("success") << WritePdf << kRunLimitMs << 2 << "";
        // A PDF is there, but the exit code decides: the production fails and the second run does
        // not take place.
        QTest::newRow("exit code 1 after a PDF")
            << WritePdf + QLatin1Char('\n') + log + QStringLiteral("\nexit 1") << kRunLimitMs << 1
            << "pdflatex run 1 ended with exit code 1\npdflatex's log:\n! Undefined control sequence.\nl.7 \\Foo";
        // The excerpt begins at the line with "!" and takes two more lines; the lines "more" after
        // the blank one must be missing.
        QTest::newRow("the error line and two more")
            << QStringLiteral("printf 'This is a log\\n! Undefined control sequence.\\nl.7 \\\\Foo\\n"
                              "               bar\\n\\nmore\\nmore\\n' > certificate.log\nexit 1")
            << kRunLimitMs << 1
            << "pdflatex run 1 ended with exit code 1\npdflatex's log:\n! Undefined control sequence.\nl.7 \\Foo\n"
               "               bar";
        // The log has no line with "!", so the terminal output is used and named as the source.
        // The file name printed before the "!" is cut off, and so is what follows the blank line.
        QTest::newRow("the error on the terminal only")
            << QStringLiteral("printf '*geometry* driver: auto-detecting\\n* \\\\mag=1000\\n' > certificate.log\n"
                              "printf '(./x.sty)! Unable to read an entire line---bufsize=200000.\\n"
                              "Please increase buf_size in texmf.cnf.\\n\\n*geometry* driver: auto-detecting\\n'\nexit 1")
            << kRunLimitMs << 1
            << "pdflatex run 1 ended with exit code 1\npdflatex's output:\n"
               "! Unable to read an entire line---bufsize=200000.\nPlease increase buf_size in texmf.cnf.";
        // Of the 20 lines the last 16 are shown, so the excerpt starts at 5. The log is preferred
        // to the terminal output when neither has an error line.
        QTest::newRow("no error line: the log's end")
            << QStringLiteral("seq 1 20 > certificate.log\necho '(./x.sty)'\nexit 1") << kRunLimitMs << 1
            << "pdflatex run 1 ended with exit code 1\npdflatex's log:\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20";
        QTest::newRow("second run fails") << WritePdf + QStringLiteral("\n[ $(wc -l < \"$RUNS\") -lt 2 ] || exit 3")
                                          << kRunLimitMs << 2 << "pdflatex run 2 ended with exit code 3";
        // Both runs end with code 0, so the missing PDF is noticed only after the second one.
        QTest::newRow("no PDF") << "exit 0" << kRunLimitMs << 2 << "pdflatex wrote no PDF";
        QTest::newRow("crash") << WritePdf + QStringLiteral("\nkill -SEGV $$") << kRunLimitMs << 1 << "pdflatex run 1 crashed";
        // With exec, sleep takes over the process of the shell, so ending that process at the
        // limit of 300 ms leaves no sleep behind.
        QTest::newRow("hangs") << "exec sleep 60" << 300 << 1 << "pdflatex run 1 did not end within 0.3 s";
    }

    // Both runs must end in time with code 0 and leave a PDF; otherwise the old file stays.
    void fakeRuns()
    {
        QFETCH(QString, body);
        QFETCH(int, limitMs);
        QFETCH(int, runs);
        QFETCH(QString, reason);
        // Must exist before the production starts, since its constructor names the script in
        // QVN_PDFLATEX and its destructor takes the name back.
        FakePdflatex fake(body);
        QVERIFY(writeFileContents(target(), "old certificate"));

        Production p(target());
        // Replaces the long limit set by Production; only the hanging row uses a short one.
        p.certificate->setRunTimeLimit(limitMs);
        QVERIFY(p.run());
        // Killed at its limit, a run may not have come as far as to tell that it started.
        if (limitMs < kRunLimitMs)
            QVERIFY(fake.runs().size() <= runs);
        else
            QCOMPARE(fake.runs().size(), runs);
        if (reason.isEmpty()) {
            QCOMPARE(p.created.first().first().toString(), target());
            QCOMPARE(fileContents(target()), FakePdfContent.toUtf8());
        } else {
            QCOMPARE(p.error(), QStringLiteral("error creating PDF '%1': %2").arg(target(), reason));
            QCOMPARE(fileContents(target()), QByteArray("old certificate"));
        }
    }

    void logLines_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("lines"); // at Info and Error; the first run's folder as FOLDER
        // The words in capitals are filled in by logLines(), once the paths are known. The
        // replacement heeds case, so "pdflatex run" in the other lines stays as it is.
        const QString run = QStringLiteral("[Info] certificate: run %1 of 'PDFLATEX -interaction=nonstopmode certificate.tex' in 'FOLDER'");
        const QString created = QStringLiteral("[Info] certificate: creating 'TARGET'");
        QTest::newRow("written") << "echo pdflatex says hello\n" + WritePdf
                                 << QStringList{created, run.arg(1), "[Info] certificate: pdflatex run 1 ended with exit code 0",
                                                run.arg(2), "[Info] certificate: pdflatex run 2 ended with exit code 0",
                                                "[Info] certificate written to 'TARGET'"};
        QTest::newRow("failed") << "echo pdflatex says hello\nexit 2"
                                << QStringList{created, run.arg(1), "[Info] certificate: pdflatex run 1 ended with exit code 2",
                                               "[Error] error creating PDF 'TARGET': pdflatex run 1 ended with exit code 2"};
    }

    // Each step of the production is in the log at Info; pdflatex's own words only at Debug.
    void logLines()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, lines);
        FakePdflatex fake(body);
        gui::common::Logger* logger = gui::common::Logger::instance();
        // The same body is run at both levels: the lines at Info and Error must be the same each
        // time, while pdflatex's greeting may show up at Debug only.
        for (const int level : {gui::common::Info, gui::common::Debug}) {
            logger->setLogLevel(level);
            QSignalSpy logged(logger, &gui::common::Logger::logMessageAdded);
            Production p(target());
            QVERIFY(p.run());
            logger->setLogLevel(gui::common::Info);
            QTRY_VERIFY(!logged.isEmpty());
            const QString folder = fake.runs().last().section(QLatin1Char('|'), 0, 0);
            QStringList found;
            for (const char* levelName : {"Info", "Error"})
                for (const QString& message : loggedMessages(logged, QLatin1String(levelName)))
                    found << QStringLiteral("[%1] %2").arg(QLatin1String(levelName), message);
            // The messages were gathered level by level, which loses their order in time. Both
            // lists are therefore sorted, and the comparison covers which lines there are and how
            // often, not their sequence.
            found.sort();
            QStringList expected = lines;
            expected.replaceInStrings(QStringLiteral("PDFLATEX"), fake.path());
            expected.replaceInStrings(QStringLiteral("FOLDER"), folder);
            expected.replaceInStrings(QStringLiteral("TARGET"), target());
            expected.sort();
            QCOMPARE(found, expected);
            const QStringList debug = loggedMessages(logged, QStringLiteral("Debug"));
            const bool output = std::any_of(debug.cbegin(), debug.cend(),
                                            [](const QString& m) { return m.contains(QLatin1String("pdflatex says hello")); });
            QCOMPARE(output, level == gui::common::Debug);
        }
    }

    // pdflatex works in a folder of the certificate's own, on a source of a fixed name: the
    // chosen file's name never reaches TeX.
    void runsInAFolderOfItsOwn()
    {
        FakePdflatex fake(WritePdf);
        Production p(target());
        QVERIFY(p.run());
        QCOMPARE(p.created.size(), 1);
        const QStringList runs = fake.runs();
        QCOMPARE(runs.size(), 2);
        const QStringList run = runs.first().split(QLatin1Char('|'));
        const QString folder = run.at(0);
        // Both sides are made canonical, as a temp path that leads through a symbolic link would
        // otherwise differ in spelling.
        QCOMPARE(QFileInfo(folder).dir().canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
        QCOMPARE(run.at(1), QStringLiteral("-interaction=nonstopmode certificate.tex"));
        QCOMPARE(run.at(2), QStringLiteral("certificate.tex lang_de.tex qvnlogo_trans.png rorezezevadozerove.cls "));
        QCOMPARE(runs.at(1).section(QLatin1Char('|'), 0, 0), folder);
        // The folder is gone by the time the test gets on after the signal, so nothing may rely on
        // it from then on.
        QVERIFY(!QFileInfo::exists(folder));
    }

    // TeX's own variable folders and the home it sees lie in the certificate's folder: a font or
    // a format made at run time is removed with it.
    void variableFoldersInItsFolder()
    {
        // The file lies beside runs.txt, outside the certificate's folder, and so survives that
        // folder's removal. The second run overwrites it with its own values.
        FakePdflatex fake(QStringLiteral("printf '%s\\n' \"$HOME\" \"$TEXMFVAR\" \"$TEXMFCONFIG\" > \"$RUNS.env\"\n") + WritePdf);
        Production p(target());
        QVERIFY(p.run());
        QCOMPARE(p.created.size(), 1);
        const QString folder = fake.runs().last().section(QLatin1Char('|'), 0, 0);
        const QStringList seen = QString::fromUtf8(fileContents(QFileInfo(fake.path()).dir().filePath(QStringLiteral("runs.txt.env"))))
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // An unset variable prints an empty line, which the split drops, so fewer than three paths
        // mean that one was not set.
        QCOMPARE(seen.size(), 3);
        // The slash is added so that a neighbour such as /tmp/ab does not pass as lying in /tmp/a.
        for (const QString& path : seen)
            QVERIFY2(path == folder || path.startsWith(folder + QLatin1Char('/')), qPrintable(path));
    }

    void fileNames_data()
    {
        // The names are to be used exactly as chosen: no suffix is added to "report", and the
        // signal gives back the same path.
        QTest::addColumn<QString>("name");
        QTest::newRow("no pdf suffix") << "report";
        QTest::newRow("several dots") << "a.b.pdf";
        QTest::newRow("capital suffix") << "REPORT.PDF";
        QTest::newRow("blanks, percent, umlaut") << "Prüf bericht 50% #1.pdf";
    }

    void fileNames()
    {
        QFETCH(QString, name);
        FakePdflatex fake(WritePdf);
        Production p(target(name));
        QVERIFY(p.run());
        QCOMPARE(p.error(), QString());
        QCOMPARE(p.created.first().first().toString(), target(name));
        QCOMPARE(fileContents(target(name)), FakePdfContent.toUtf8());
    }

    void failuresBeforePdflatex_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // a part of the error text
        QTest::newRow("missing language file") << "resources" << "could not copy source '%1/tex/lang_de.tex' to temp file '";
        QTest::newRow("no power meter identification") << "details" << "invalid idn string";
        QTest::newRow("no test tree") << "tree" << "there is no test to certify";
        QTest::newRow("pdflatex not found") << "path" << "pdflatex not found: install TeX Live or name the program in QVN_PDFLATEX";
    }

    // Nothing is run and the old file stays.
    void failuresBeforePdflatex()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        FakePdflatex fake(WritePdf);
        EnvironmentValue pdflatex("QVN_PDFLATEX", kind == QLatin1String("path") ? QByteArray() : qgetenv("QVN_PDFLATEX"));
        QTemporaryDir emptyPath;
        // With the variable empty, pdflatex could still be found by its name on the PATH, so that
        // row also gets a PATH with nothing on it.
        EnvironmentValue path("PATH", kind == QLatin1String("path") ? QFile::encodeName(emptyPath.path()) : qgetenv("PATH"));
        QTemporaryDir resources;
        QDir(resources.path()).mkdir(QStringLiteral("tex"));
        // Two of the three TeX resources are copied and lang_de.tex is left out, so the copying of
        // the sources stops at that file.
        for (const char* file : {"tex/rorezezevadozerove.cls", "tex/qvnlogo_trans.png"})
            QVERIFY(QFile::copy(appDirPath(QStringLiteral("dist/") + QLatin1String(file)), resources.filePath(QLatin1String(file))));
        TestDetails details = testsupport::fullDetails();
        if (kind == QLatin1String("details"))
            details.instrumentationDetails.testEquipmentDetails.powermeterIdn = gui::common::ScpiIdn();
        QVERIFY(writeFileContents(target(), "old certificate"));

        Production p(target(), kind == QLatin1String("resources") ? resources.path() : appDirPath(QStringLiteral("dist")),
                     details, kind == QLatin1String("tree") ? nullptr : testsupport::fullTree());
        QVERIFY(p.run());
        const QString error = p.error();
        QVERIFY2(error.startsWith(QStringLiteral("error creating PDF '%1': ").arg(target())), qPrintable(error));
        // The marker stands in one row only; for the other rows the replacement changes nothing.
        QVERIFY2(error.contains(reason.replace(QStringLiteral("%1"), resources.path())), qPrintable(error));
        QCOMPARE(fake.runs().size(), 0);
        QCOMPARE(fileContents(target()), QByteArray("old certificate"));
    }

    void programCannotStart()
    {
        // Unlike the row "path" above, a program is named here, so the search for it is over and
        // the start itself fails. Just the beginning of the message is compared, as the system's
        // own words follow.
        EnvironmentValue pdflatex("QVN_PDFLATEX", QFile::encodeName(m_dir.filePath(QStringLiteral("no-such-pdflatex"))));
        Production p(target());
        QVERIFY(p.run());
        QVERIFY2(p.error().startsWith(QStringLiteral("error creating PDF '%1': could not start '%2': ")
                                          .arg(target(), m_dir.filePath(QStringLiteral("no-such-pdflatex")))),
                 qPrintable(p.error()));
    }

    void targetCannotBeReplaced_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a folder in its place") << "folder.pdf";
        QTest::newRow("in a missing folder") << "missing/report.pdf";
    }

    void targetCannotBeReplaced()
    {
        QFETCH(QString, name);
        // The inner folder keeps folder.pdf from being empty, so a plain removal cannot clear it
        // out of the way. The folder "missing" is not made at any point.
        QDir(m_dir.path()).mkpath(QStringLiteral("folder.pdf/inner"));
        FakePdflatex fake(WritePdf);
        Production p(target(name));
        QVERIFY(p.run());
        // Both runs took place, so the failure belongs to the last step, putting the finished PDF
        // at the target.
        QCOMPARE(fake.runs().size(), 2);
        QVERIFY2(p.error().contains(QStringLiteral("could not copy temp file '")), qPrintable(p.error()));
        // Checked in two parts because the path of the temporary folder between them differs from
        // one production to the next.
        QVERIFY2(p.error().contains(QStringLiteral("certificate.pdf' to '%1': ").arg(target(name))), qPrintable(p.error()));
        QVERIFY(QFileInfo(target(QStringLiteral("folder.pdf/inner"))).isDir());
    }

    void progressDialogOverAWindow()
    {
        FakePdflatex fake(WritePdf);
        // Declared before the production, so the spies go first and the window then deletes the
        // certificate as its child.
        QWidget window;
        Production p(target(), appDirPath(QStringLiteral("dist")), testsupport::fullDetails(), testsupport::fullTree(),
                     &window);
        // Called directly instead of through run(), so the dialog can be examined while the
        // production is still under way.
        p.certificate->createPdf();
        // A QPointer turns null when the dialog is deleted, and the last check waits for just
        // that.
        QPointer<QProgressDialog> dialog = window.findChild<QProgressDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->labelText(), QStringLiteral("creating protocol..."));
        // Without a button the dialog offers nothing to press that would cancel the production.
        QVERIFY(dialog->findChildren<QPushButton*>().isEmpty());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(p.finish());
        QCOMPARE(p.created.size(), 1);
        QTRY_VERIFY(!dialog);
    }

    void noProgressDialogWithoutAWindow()
    {
        FakePdflatex fake(WritePdf);
        // A parent of the certificate that is no widget and so cannot carry a dialog.
        QObject notAWindow;
        Production p(target(), appDirPath(QStringLiteral("dist")), testsupport::fullDetails(), testsupport::fullTree(),
                     &notAWindow);
        p.certificate->createPdf();
        // Looks through the widgets of the whole application, since a dialog without a parent
        // would not be found through notAWindow.
        const QWidgetList widgets = QApplication::allWidgets();
        QVERIFY(std::none_of(widgets.cbegin(), widgets.cend(),
                             [](QWidget* w) { return qobject_cast<QProgressDialog*>(w) != nullptr; }));
        QVERIFY(p.finish());
        QCOMPARE(p.created.size(), 1);
    }

    // The certificate keeps its own copy of the details: the window may change its copy.
    void detailsAreCopied()
    {
        // Keeps the source beside runs.txt, as the folder it was made in is removed at the end.
        FakePdflatex fake(QStringLiteral("cp certificate.tex \"$RUNS.tex\"\n") + WritePdf);
        auto details = std::make_unique<TestDetails>(testsupport::fullDetails());
        Production p(target(), appDirPath(QStringLiteral("dist")), *details);
        details->applianceDetails.brand = QStringLiteral("changed");
        // The caller's details are changed and then destroyed before run() starts the production,
        // so a certificate that only held a reference could not give the expected source.
        details.reset();
        QVERIFY(p.run());
        QCOMPARE(p.created.size(), 1);
        auto tree = testsupport::fullTree();
        // Built from fresh details and a fresh tree, so the check also needs the source to come
        // out the same from equal input.
        QCOMPARE(fileContents(QFileInfo(fake.path()).dir().filePath(QStringLiteral("runs.txt.tex"))),
                 TestCertificate::texSource(testsupport::fullDetails(), *tree));
    }

    void secondCallWhileRunningIsIgnored()
    {
        // The run hangs until this test ends it, once it has told that it started.
        FakePdflatex fake(QStringLiteral("echo $$ > \"$RUNS.pid\"\nexec sleep 600"));
        Production p(target());
        p.certificate->createPdf();
        // The first run is still going at this point; the call must neither start a second one nor
        // lead to a second signal.
        p.certificate->createPdf();
        QTRY_COMPARE_WITH_TIMEOUT(fake.runs().size(), 1, kRunLimitMs);
        const QString pidFile = QFileInfo(fake.path()).dir().filePath(QStringLiteral("runs.txt.pid"));
        QByteArray pid;
        QTRY_VERIFY_WITH_TIMEOUT(!(pid = fileContents(pidFile).trimmed()).isEmpty(), kRunLimitMs);
        // The id is that of the shell, which exec hands on to sleep, so the signal hits the
        // process that the certificate waits for.
        QVERIFY(::kill(pid_t(pid.toLongLong()), SIGKILL) == 0);
        QVERIFY(p.finish());
        QCOMPARE(p.failed.size(), 1);
        QCOMPARE(fake.runs().size(), 1);
    }

    // Closing the window mid-run ends pdflatex and removes the folder; the log says that the
    // certificate was given up.
    void destroyedWhileRunning()
    {
        FakePdflatex fake(QStringLiteral("exec sleep 60"));
        QSignalSpy log(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        // Made without Production, because this test deletes the certificate itself while it is at
        // work.
        auto* certificate = new TestCertificate(appDirPath(QStringLiteral("dist")), testsupport::fullDetails(),
                                                testsupport::fullTree(), QFileInfo(target()));
        QSignalSpy created(certificate, &TestCertificate::pdfCreated);
        QSignalSpy failed(certificate, &TestCertificate::pdfCreationFailed);
        certificate->setRunTimeLimit(kRunLimitMs);
        certificate->createPdf();
        // Waits until the script has begun, so that there is a process to end and a folder to
        // remove.
        QTRY_COMPARE_WITH_TIMEOUT(fake.runs().size(), 1, kRunLimitMs);
        const QString folder = fake.runs().first().section(QLatin1Char('|'), 0, 0);
        QVERIFY(QFileInfo::exists(folder));
        delete certificate;
        // Checked straight after the delete with no events handled in between, so the destructor
        // itself has to end the run and clear the folder.
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(created.size() + failed.size(), 0);
        QCOMPARE(testsupport::loggedMessages(log, QStringLiteral("Warning")),
                 QStringList{QStringLiteral("certificate: creating '%1' was given up").arg(QFileInfo(target()).absoluteFilePath())});
    }
};

// The include below brings in what moc generates for the class declared in this source file;
// without it the parts that Q_OBJECT announces would have no definition.
QVN_GUITEST_MAIN(TestCertificatePdf)
#include "test_certificatepdf.moc"
