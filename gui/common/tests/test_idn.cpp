/*
 * Checks how ScpiIdn takes apart an instrument's reply of four fields separated by commas:
 * manufacturer, model, serial number and firmware version. The model must also be the name of a
 * TarvoType. A record is either valid as a whole or refuses its fields, and the tests follow that
 * rule through parsing, failed parsing, copying and assignment. The last test feeds it random
 * bytes.
 */
#include "gui/common/src/errormessage.h"
#include "gui/common/src/scpiidn.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/common/tests/errorcheck.h"

#include <QtTest>

using namespace gui::common;
using testsupport::errorOf;

namespace {

// Every getter must throw on an invalid record, and isValid() tells beforehand. toString() is not
// among them: the callers expect it to return text with empty fields. A failing check here returns
// only from this helper, so the calling test goes on.
void verifyInvalid(const ScpiIdn& idn)
{
    QVERIFY(!idn.isValid());
    QCOMPARE(errorOf([&] { idn.idn(); }), QStringLiteral("invalid idn string"));
    QCOMPARE(errorOf([&] { idn.manufacturer(); }), QStringLiteral("invalid idn string"));
    QCOMPARE(errorOf([&] { idn.model(); }), QStringLiteral("invalid idn string"));
    QCOMPARE(errorOf([&] { idn.tarvoType(); }), QStringLiteral("invalid idn string"));
    QCOMPARE(errorOf([&] { idn.serialNumber(); }), QStringLiteral("invalid idn string"));
    QCOMPARE(errorOf([&] { idn.firmwareVersion(); }), QStringLiteral("invalid idn string"));
}
} // namespace

class TestIdn : public QObject
{
    Q_OBJECT
private slots:
    void parseValid_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The text of the whole reply, with its outer blanks and line ends, while the columns
        // after it hold the separated fields.
        QTest::addColumn<QString>("idn");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("firmware");

        QTest::newRow("plain") << QByteArray("Maker,TarvoP9,12345,1.2.3") << "Maker,TarvoP9,12345,1.2.3"
                               << "Maker" << "TarvoP9" << int(TarvoP9) << "12345" << "1.2.3";
        // The line feed stays in idn() but is gone from the firmware version.
        QTest::newRow("trailing line feed")
            << QByteArray("Maker,TarvoP7,77,2.0\n") << "Maker,TarvoP7,77,2.0\n" << "Maker" << "TarvoP7"
            << int(TarvoP7) << "77" << "2.0";
        // Only the ends of the reply are trimmed, not each field, so the blank after the last
        // comma belongs to the firmware version.
        QTest::newRow("blank before firmware")
            << QByteArray("Maker,TarvoS1,1, 3.1") << "Maker,TarvoS1,1, 3.1" << "Maker" << "TarvoS1"
            << int(TarvoS1) << "1" << " 3.1";
        // An empty serial number is accepted; an empty model is not, as parseInvalid_data() shows.
        QTest::newRow("empty serial") << QByteArray("Maker,TarvoM4,,9") << "Maker,TarvoM4,,9" << "Maker"
                                      << "TarvoM4" << int(TarvoM4) << "" << "9";
        // The length is given because the QByteArray would otherwise end at the zero byte itself.
        // Parsing stops there, so the two fields behind it are not counted and four remain.
        QTest::newRow("zero byte ends text") << QByteArray("M,TarvoS1x,5,6\0,junk,more", 25) << "M,TarvoS1x,5,6"
                                             << "M" << "TarvoS1x" << int(TarvoS1x) << "5" << "6";
        // Each byte becomes the character of the same code, so 0xfc is U+00FC. The leading blank
        // and the line end disappear from the fields but not from idn().
        QTest::newRow("latin-1 and outer blanks")
            << QByteArray(" M\xfc" "ller,TarvoP9,1,2\r\n") << QString::fromLatin1(" M\xfc" "ller,TarvoP9,1,2\r\n")
            << QString::fromLatin1(QByteArray("M\xfc" "ller")) << "TarvoP9" << int(TarvoP9) << "1" << "2";
    }

    void parseValid()
    {
        QFETCH(QByteArray, reply);
        const ScpiIdn idn(reply);
        QVERIFY(idn.isValid());
        QTEST(idn.idn(), "idn");
        QTEST(idn.manufacturer(), "manufacturer");
        QTEST(idn.model(), "model");
        QTEST(idn.tarvoType(), "type");
        QTEST(idn.serialNumber(), "serial");
        QTEST(idn.firmwareVersion(), "firmware");
    }

    void parseInvalid_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");

        QTest::newRow("empty") << QByteArray() << "invalid idn string: ''";
        QTest::newRow("blanks only") << QByteArray("  \t ") << "invalid idn string: '  \t '";
        // The message quotes the reply untrimmed, line feed included.
        QTest::newRow("three fields") << QByteArray("a,TarvoP9,c\n") << "invalid idn string: 'a,TarvoP9,c\n'";
        QTest::newRow("five fields") << QByteArray("a,TarvoP9,c,d,e") << "invalid idn string: 'a,TarvoP9,c,d,e'";
        // The zero byte ends the text before the fields are counted, which leaves two of them.
        QTest::newRow("zero byte cuts fields") << QByteArray("a,TarvoP9\0,c,d", 15) << "invalid idn string: 'a,TarvoP9'";
        QTest::newRow("only zero bytes") << QByteArray(8, '\0') << "invalid idn string: ''";
        QTest::newRow("percent in reply") << QByteArray("%1%2,x") << "invalid idn string: '%1%2,x'";
        // This reply has four fields and fails only at the model, which is looked up with its
        // blank. The error is therefore that of the type conversion and not "invalid idn string".
        QTest::newRow("blank before model")
            << QByteArray("Maker, TarvoP9,1,2") << "invalid gui::common::TarvoType string value:  TarvoP9";
        QTest::newRow("unknown model") << QByteArray("Maker,Other,1,2")
                                       << "invalid gui::common::TarvoType string value: Other";
        QTest::newRow("lower-case model") << QByteArray("Maker,tarvop9,1,2")
                                          << "invalid gui::common::TarvoType string value: tarvop9";
        QTest::newRow("empty model") << QByteArray("Maker,,1,2") << "invalid gui::common::TarvoType string value: ";
    }

    void parseInvalid()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QCOMPARE(errorOf([&] { ScpiIdn idn(reply); }), message);

        // A failed parse of a valid record leaves it invalid, also for an unknown model.
        ScpiIdn idn(QByteArray("Maker,TarvoP9,1,2"));
        // Starts from a valid record so that values left over from the earlier parse would be
        // noticed.
        QCOMPARE(errorOf([&] { idn.parse(reply); }), message);
        verifyInvalid(idn);
        // The fixed words remain and the fields between them are empty.
        QCOMPARE(idn.toString(), QStringLiteral(", serial no. , firmware version "));
        // ... and so are its copies.
        verifyInvalid(ScpiIdn(idn));
    }

    void defaultRecord()
    {
        const ScpiIdn idn;
        verifyInvalid(idn);
        QCOMPARE(idn.toString(), QStringLiteral(", serial no. , firmware version "));
    }

    void copyAndAssign()
    {
        // The line feed at the end shows whether copies keep the whole reply, since idn() returns
        // it too.
        const ScpiIdn valid(QByteArray("Maker,TarvoP7,42,1.0\n"));
        const ScpiIdn invalid;

        // Copying an invalid record must not throw, although parsing its empty text would.
        verifyInvalid(ScpiIdn(invalid));

        ScpiIdn target;
        target = valid;
        QVERIFY(target.isValid());
        QCOMPARE(target.idn(), valid.idn());
        QCOMPARE(target.manufacturer(), valid.manufacturer());
        QCOMPARE(target.model(), valid.model());
        QCOMPARE(target.tarvoType(), valid.tarvoType());
        QCOMPARE(target.serialNumber(), valid.serialNumber());
        QCOMPARE(target.firmwareVersion(), valid.firmwareVersion());

        const ScpiIdn copy(target);
        QCOMPARE(copy.idn(), valid.idn());
        QCOMPARE(copy.tarvoType(), int(TarvoP7));

        ScpiIdn& self = target;
        // Assigns the object to itself through a reference; clearing the target before reading the
        // source would lose the record.
        target = self;
        QCOMPARE(target.idn(), valid.idn());

        // Assigning an invalid record must wipe the valid one and not just leave it in place.
        target = invalid;
        verifyInvalid(target);
        QCOMPARE(target.toString(), QStringLiteral(", serial no. , firmware version "));

        // Latin-1 text survives the reparse of a copy.
        const ScpiIdn umlaut(QByteArray("M\xfc" "ller,TarvoS1,\xe9,1"));
        QCOMPARE(ScpiIdn(umlaut).serialNumber(), QString(QChar(0xe9)));
    }

    void toStringText()
    {
        const ScpiIdn idn(QByteArray("Maker,TarvoP9,12345,1.2.3\n"));
        QCOMPARE(idn.toString(), QStringLiteral("TarvoP9, serial no. 12345, firmware version 1.2.3"));
        // Placeholders inside the fields are not substituted again.
        const ScpiIdn odd(QByteArray("Maker,TarvoP9,%3,%1"));
        QCOMPARE(odd.toString(), QStringLiteral("TarvoP9, serial no. %3, firmware version %1"));
    }

    void arbitraryBytesNeverCrash()
    {
        // Replies come from the network: any byte sequence parses or throws ErrorMessage.
        QRandomGenerator rng(1234);
        // Made of the characters that matter to the parser, so that some replies come close to a
        // valid one. The length carries the text past its inner zero byte and takes in the
        // literal's closing one.
        const QByteArray alphabet("Tarvo9P,\0\n\r \xff", 14);
        for (int i = 0; i < 2000; ++i) {
            QByteArray reply;
            // Lengths run from 0 to 23, so empty replies occur as well.
            const int length = int(rng.bounded(24));
            for (int j = 0; j < length; ++j)
                reply += alphabet.at(int(rng.bounded(alphabet.size())));
            try {
                const ScpiIdn idn(reply);
                // A constructor that returns must leave a valid record. Only ErrorMessage is
                // caught below; another exception would leave the test and fail it.
                QVERIFY(idn.isValid());
            } catch (const base::ErrorMessage&) {
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestIdn)
#include "test_idn.moc"
