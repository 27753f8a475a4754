/*
 * Checks the rules that tie the fields of the test parameters form together, on the real dialog. A
 * row gives short tokens for a stored record; the fixture opens that record, act() plays the
 * operator's choices, and stateOf() turns what the widgets show into one string for comparison. A
 * second table puts durations into the record that a time field cannot hold and follows them
 * through display, warning and read-back. A new fixture is built for each row, so no state passes
 * from one to the next.
 */
#include "didarad/model/tests/modelcheck.h"
#include "didarad/view/tests/testdetailsdialogfixture.h"
#include "gui/uitools/tests/guitestmain.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QtTest>

using namespace didarad::common;
using didarad::model::TestDetails;
using testsupport::TestDetailsDialogFixture;

namespace {

// The dot decides the format because QTime::fromString() needs an exact match: "00:15:00" has no
// milliseconds, "23:59:59.999" has them.
QTime timeOf(const QString& text)
{
    return QTime::fromString(text, text.contains(QLatin1Char('.')) ? QStringLiteral("HH:mm:ss.zzz")
                                                                   : QStringLiteral("HH:mm:ss"));
}

// Milliseconds since midnight, "00:15:00" giving 900000. Going through QTime limits the result to
// less than 24 hours, so longer durations must be set as plain numbers, as keptDurations() does.
qint64 msOf(const QString& text)
{
    return QTime(0, 0).msecsTo(timeOf(text));
}

// Reverse of timeOf(): milliseconds appear only when they are not zero, which keeps the expected
// strings short.
QString timeText(const QTime& time)
{
    return time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

// Start tokens: IEC|EN, sampling|average|direct, nc|vary|cyc|lim, Europe|Custom|America,
// w=<warm-up>, m=<maximum duration>.
TestDetails startRecord(const QString& tokens)
{
    // Fields without a token keep the values of realisticDetails(), such as a cycle duration of 1
    // ms.
    TestDetails details = testsupport::realisticDetails();
    auto& p = details.testParameters;
    static const QMap<QString, int> standards{{"IEC", Iec62301_2011}, {"EN", En50564_2011}};
    static const QMap<QString, int> methods{
        {"sampling", SamplingMethod}, {"average", AverageReadingMethod}, {"direct", DirectMeterReadingMethod}};
    static const QMap<QString, int> modes{
        {"nc", NonCyclicMode}, {"vary", NonCyclicVaryingPowerMode}, {"cyc", CyclicMode}, {"lim", LimitedDurationMode}};
    // The rows show that the 120 V and 60 Hz passed along with a region count for Custom alone:
    // they expect 120/60 there, but 230/50 for Europe and 115/60 for North America.
    static const QMap<QString, int> regions{
        {"Europe", didarad::model::Europe}, {"Custom", didarad::model::CustomRegion}, {"America", didarad::model::NorthAmerica}};
    // Tokens may come in any order, as each kind sets its own field; of two of the same kind the
    // later wins. An unknown token ends the program, so a misspelt row cannot quietly run with the
    // default record.
    for (const QString& token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (standards.contains(token))
            p.measurementStandard = standards[token];
        else if (methods.contains(token))
            p.measurementMethod = methods[token];
        else if (modes.contains(token))
            p.productMode = modes[token];
        else if (regions.contains(token))
            p.powerSupplyDetails.setRegion(regions[token], 120.0f, 60.0f);
        else if (token.startsWith(QLatin1String("w=")))
            p.warmUpDurationInMs = msOf(token.mid(2));
        else if (token.startsWith(QLatin1String("m=")))
            p.maximumMeasurementDurationInMs = msOf(token.mid(2));
        else
            qFatal("unknown start token %s", qPrintable(token));
    }
    return details;
}

// Short names used in the rows, mapped to the object names of the widgets, which must agree with
// the dialog's form. Both maps are const, so a lookup with [] inserts nothing and gives an empty
// name for an unknown key.
const QMap<QString, QString> boxes{{"standard", "measuringStandardComboBox"},
                                   {"method", "measuringMethodComboBox"},
                                   {"mode", "productModeComboBox"},
                                   {"region", "regionComboBox"},
                                   {"choice", "warmUpDurationComboBox"}};
const QMap<QString, QString> timeEdits{{"warm", "warmUpDurationTimeEdit"},
                                       {"cycle", "cycleDurationTimeEdit"},
                                       {"max", "maximumMeasurementDurationTimeEdit"}};

// Actions, ';'-separated: <box>=<item> chooses an item (standard, method, mode, region, choice);
// <edit>:=<time> types a time (warm, cycle, max).
void act(const TestDetailsDialogFixture& f, const QString& actions)
{
    for (const QString& action : actions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = action.trimmed();
        // ":=" has to be looked for first, since it contains the "=" that marks a choice. In
        // "warm:=01:30:00" it is found at 4, so the edit is "warm" and the time starts at 6.
        const qsizetype typed = trimmed.indexOf(QLatin1String(":="));
        if (typed > 0) {
            // setTime() keeps the value within the edit's range, so a time below the minimum ends
            // up at the minimum, as it does for "max:=00:20:00" in varying power mode.
            f.widget<QTimeEdit>(timeEdits.value(trimmed.left(typed)))->setTime(timeOf(trimmed.mid(typed + 2)));
            continue;
        }
        // Only the first "=" splits, and the rest is the item text with its blanks, as in
        // "mode=cyclic mode".
        const qsizetype chosen = trimmed.indexOf(QLatin1Char('='));
        // A failing check records the action's text and leaves act(), so later actions of the row
        // are not played.
        QVERIFY2(chosen > 0 && f.activate(boxes.value(trimmed.left(chosen)), trimmed.mid(chosen + 1)), qPrintable(trimmed));
    }
}

// isEnabled() is also false when a parent is disabled, so the sign tells whether the operator can
// really use the widget.
QString enabledToken(const TestDetailsDialogFixture& f, const char* token, const QString& name)
{
    return QString::fromLatin1(token) + (f.widget<QWidget>(name)->isEnabled() ? QLatin1Char('+') : QLatin1Char('-'));
}

// Returns a reference so that the same lookup serves for storing a value before the dialog opens
// and for reading it afterwards. A name other than "warm" or "cycle" means the maximum.
int64_t& durationField(didarad::model::TestParameters& p, const QString& field)
{
    if (field == QLatin1String("warm"))
        return p.warmUpDurationInMs;
    if (field == QLatin1String("cycle"))
        return p.cycleDurationForCyclicModeInMs;
    return p.maximumMeasurementDurationInMs;
}

// "mode+ cycle- max+ warm+ W=<warm-up> M=<maximum> Mmin=<its minimum or -> cap=min|stab|- choice=<index>|-
//  supply=<V>/<Hz>:ro|rw" as the operator sees the test parameters.
QString stateOf(const TestDetailsDialogFixture& f)
{
    QStringList state;
    state << enabledToken(f, "mode", boxes["mode"]) << enabledToken(f, "cycle", timeEdits["cycle"])
          << enabledToken(f, "max", timeEdits["max"]) << enabledToken(f, "warm", timeEdits["warm"]);
    const auto* maximum = f.widget<QTimeEdit>(timeEdits["max"]);
    // A minimum of midnight restricts nothing and is written as "-".
    state << QStringLiteral("W=") + timeText(f.widget<QTimeEdit>(timeEdits["warm"])->time())
          << QStringLiteral("M=") + timeText(maximum->time())
          << QStringLiteral("Mmin=") + (maximum->minimumTime() == QTime(0, 0) ? QStringLiteral("-") : timeText(maximum->minimumTime()));

    const auto* caption = f.widget<QLabel>(QStringLiteral("minimumDurationLabel"));
    // isVisible() is true only while the parents are shown too, so the state makes sense only
    // after open() has put the dialog on screen.
    if (!caption->isVisible())
        state << QStringLiteral("cap-");
    else if (caption->text() == QLatin1String("Minimum duration"))
        state << QStringLiteral("cap=min");
    else if (caption->text() == QLatin1String("Stabilization time"))
        state << QStringLiteral("cap=stab");
    else
        state << QStringLiteral("cap=?") + caption->text();

    const auto* choice = f.widget<QComboBox>(boxes["choice"]);
    const bool choiceLabelShown = f.widget<QLabel>(QStringLiteral("warmUpDurationComboBoxLabel"))->isVisible();
    // The box and its label must appear and vanish together. If they do not, an extra word enters
    // the state that no row expects, and the comparison fails.
    if (choice->isVisible() != choiceLabelShown)
        state << QStringLiteral("choiceLabel?");
    state << (choice->isVisible() ? QStringLiteral("choice=%1").arg(choice->currentIndex()) : QStringLiteral("choice-"));

    const auto* voltage = f.widget<QLineEdit>(QStringLiteral("voltageLineEdit"));
    const auto* frequency = f.widget<QLineEdit>(QStringLiteral("frequencyLineEdit"));
    // Read-only and disabled must go together. "mixed" here, and "differ" below when voltage and
    // frequency disagree, match no expected state and so make the row fail.
    auto access = [](const QLineEdit* edit) {
        if (edit->isReadOnly() && !edit->isEnabled())
            return QStringLiteral("ro");
        if (!edit->isReadOnly() && edit->isEnabled())
            return QStringLiteral("rw");
        return QStringLiteral("mixed");
    };
    const QString voltageAccess = access(voltage);
    state << QStringLiteral("supply=%1/%2:%3")
                 .arg(voltage->text(), frequency->text(),
                      voltageAccess == access(frequency) ? voltageAccess : QStringLiteral("differ"));
    return state.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot once per row of its "_data" partner.
class TestTestParametersForm : public QObject
{
    Q_OBJECT
private slots:
    // Values are streamed in the order of the columns: start tokens, actions, expected state. An
    // empty action text checks the form just as it opens.
    void rules_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QString>("state");

        const char* const sampling15 = "IEC sampling nc Europe w=00:15:00 m=03:00:00";
        QTest::newRow("sampling opens") << sampling15 << ""
            << "mode+ cycle- max+ warm+ W=00:15:00 M=03:00:00 Mmin=00:15:00 cap=min choice- supply=230/50:ro";
        // Average reading sets the warm-up to 30 minutes and derives the locked maximum as warm-up
        // plus one hour, 01:30:00. The minimum of the maximum stays at the 15 minutes left by
        // sampling.
        QTest::newRow("average after sampling") << sampling15 << "method=average reading"
            << "mode- cycle- max- warm+ W=00:30:00 M=01:30:00 Mmin=00:15:00 cap=stab choice- supply=230/50:ro";
        // The maximum follows a typed warm-up: 01:30:00 plus one hour is 02:30:00.
        QTest::newRow("average, warm-up typed") << sampling15 << "method=average reading; warm:=01:30:00"
            << "mode- cycle- max- warm+ W=01:30:00 M=02:30:00 Mmin=00:15:00 cap=stab choice- supply=230/50:ro";
        // 23:30:00 plus one hour would pass midnight, so the maximum stops at the last time the
        // field can show.
        QTest::newRow("average, warm-up typed late in the day") << sampling15 << "method=average reading; warm:=23:30:00"
            << "mode- cycle- max- warm+ W=23:30:00 M=23:59:59.999 Mmin=00:15:00 cap=stab choice- supply=230/50:ro";
        // With sampling a typed warm-up moves neither the maximum nor its lower limit, which stays
        // at the 15 minutes of the mode.
        QTest::newRow("sampling, warm-up typed") << sampling15 << "warm:=00:45:00"
            << "mode+ cycle- max+ warm+ W=00:45:00 M=03:00:00 Mmin=00:15:00 cap=min choice- supply=230/50:ro";
        // With direct reading the maximum belongs to the operator and does not follow the warm-up.
        QTest::newRow("direct, warm-up typed") << sampling15 << "method=direct meter reading; warm:=01:30:00"
            << "mode- cycle- max+ warm+ W=01:30:00 M=03:00:00 Mmin=00:15:00 cap=stab choice- supply=230/50:ro";
        // activate() emits activated() even for the item already chosen, so the rules run again;
        // here they must give the same result.
        QTest::newRow("average, then standard again") << sampling15 << "method=average reading; standard=IEC 62301:2011"
            << "mode- cycle- max- warm+ W=00:30:00 M=01:30:00 Mmin=00:15:00 cap=stab choice- supply=230/50:ro";
        QTest::newRow("direct after sampling") << sampling15 << "method=direct meter reading"
            << "mode- cycle- max+ warm+ W=00:30:00 M=03:00:00 Mmin=00:15:00 cap=stab choice- supply=230/50:ro";
        // Cyclic mode opens the cycle field and lowers both the warm-up and the limit of the
        // maximum to 10 minutes.
        QTest::newRow("cyclic") << sampling15 << "mode=cyclic mode"
            << "mode+ cycle+ max+ warm+ W=00:10:00 M=03:00:00 Mmin=00:10:00 cap=min choice- supply=230/50:ro";
        QTest::newRow("cyclic, then non-cyclic") << sampling15 << "mode=cyclic mode; mode=non-cyclic mode"
            << "mode+ cycle- max+ warm+ W=00:15:00 M=03:00:00 Mmin=00:15:00 cap=min choice- supply=230/50:ro";
        // Limited duration has no warm-up and no lower limit, which is why the next row may type a
        // maximum of 5 minutes.
        QTest::newRow("limited duration") << sampling15 << "mode=mode of limited duration"
            << "mode+ cycle- max+ warm+ W=00:00:00 M=03:00:00 Mmin=- cap=min choice- supply=230/50:ro";
        QTest::newRow("limited duration, short maximum") << sampling15 << "mode=mode of limited duration; max:=00:05:00"
            << "mode+ cycle- max+ warm+ W=00:00:00 M=00:05:00 Mmin=- cap=min choice- supply=230/50:ro";
        QTest::newRow("varying power") << sampling15 << "mode=non-cyclic mode of varying power"
            << "mode+ cycle- max+ warm+ W=01:00:00 M=03:00:00 Mmin=01:00:00 cap=min choice- supply=230/50:ro";
        // The stored 30 minutes lie below the one hour this mode demands, so the maximum is lifted
        // to 01:00:00.
        QTest::newRow("varying power raises the maximum")
            << "IEC sampling nc Europe w=00:15:00 m=00:30:00" << "mode=non-cyclic mode of varying power"
            << "mode+ cycle- max+ warm+ W=01:00:00 M=01:00:00 Mmin=01:00:00 cap=min choice- supply=230/50:ro";
        QTest::newRow("varying power, maximum below an hour") << sampling15 << "mode=non-cyclic mode of varying power; max:=00:20:00"
            << "mode+ cycle- max+ warm+ W=01:00:00 M=01:00:00 Mmin=01:00:00 cap=min choice- supply=230/50:ro";
        // A stored maximum of 0 is replaced on opening: 3 hours for sampling and direct reading,
        // warm-up plus one hour for average reading (00:20:00 gives 01:20:00).
        QTest::newRow("maximum 0, sampling") << "IEC sampling nc Europe w=00:15:00 m=00:00:00" << ""
            << "mode+ cycle- max+ warm+ W=00:15:00 M=03:00:00 Mmin=00:15:00 cap=min choice- supply=230/50:ro";
        QTest::newRow("maximum 0, direct") << "IEC direct nc Europe w=00:30:00 m=00:00:00" << ""
            << "mode- cycle- max+ warm+ W=00:30:00 M=03:00:00 Mmin=- cap=stab choice- supply=230/50:ro";
        QTest::newRow("maximum 0, average") << "IEC average nc Europe w=00:20:00 m=00:00:00" << ""
            << "mode- cycle- max- warm+ W=00:20:00 M=01:20:00 Mmin=- cap=stab choice- supply=230/50:ro";
        // For average reading the stored maximum of one hour gives way to the derived one, again
        // held below midnight.
        QTest::newRow("average maximum capped") << "IEC average nc Europe w=23:30:00 m=01:00:00" << ""
            << "mode- cycle- max- warm+ W=23:30:00 M=23:59:59.999 Mmin=- cap=stab choice- supply=230/50:ro";
        // Switching to Custom unlocks the supply fields but keeps the 230/50 of the region just
        // left.
        QTest::newRow("custom region") << sampling15 << "region=Custom"
            << "mode+ cycle- max+ warm+ W=00:15:00 M=03:00:00 Mmin=00:15:00 cap=min choice- supply=230/50:rw";
        // The other way round, the 120/60 of the custom supply is overwritten by Europe's values
        // and the fields are locked.
        QTest::newRow("custom, then Europe") << "IEC sampling nc Custom w=00:15:00 m=03:00:00" << "region=Europe"
            << "mode+ cycle- max+ warm+ W=00:15:00 M=03:00:00 Mmin=00:15:00 cap=min choice- supply=230/50:ro";
        QTest::newRow("custom opens editable") << "IEC sampling nc Custom w=00:15:00 m=03:00:00" << ""
            << "mode+ cycle- max+ warm+ W=00:15:00 M=03:00:00 Mmin=00:15:00 cap=min choice- supply=120/60:rw";
        QTest::newRow("stored North America") << "IEC sampling nc America w=00:15:00 m=03:00:00" << ""
            << "mode+ cycle- max+ warm+ W=00:15:00 M=03:00:00 Mmin=00:15:00 cap=min choice- supply=115/60:ro";

        // EN 50564 with average reading offers a box of warm-up times. The time field is then
        // locked unless the box stands at Custom, index 0.
        const char* const en30 = "EN average nc Europe w=00:30:00 m=01:30:00";
        QTest::newRow("EN average opens") << en30 << ""
            << "mode- cycle- max- warm- W=00:30:00 M=01:30:00 Mmin=- cap- choice=1 supply=230/50:ro";
        QTest::newRow("EN average 10 min") << en30 << "choice=10 min (Other)"
            << "mode- cycle- max- warm- W=00:10:00 M=01:10:00 Mmin=- cap- choice=2 supply=230/50:ro";
        // Custom only unlocks the time field; the 10 minutes chosen before stay in it.
        QTest::newRow("EN average custom keeps the time") << en30 << "choice=10 min (Other); choice=Custom"
            << "mode- cycle- max- warm+ W=00:10:00 M=01:10:00 Mmin=- cap- choice=0 supply=230/50:ro";
        QTest::newRow("EN average custom, typed") << en30 << "choice=Custom; warm:=00:20:00"
            << "mode- cycle- max- warm+ W=00:20:00 M=01:20:00 Mmin=- cap- choice=0 supply=230/50:ro";
        // Choosing the standard again puts the warm-up back to 30 minutes, yet the box stays at
        // Custom.
        QTest::newRow("EN average custom, standard again")
            << en30 << "choice=Custom; warm:=00:20:00; standard=EN 50564:2011"
            << "mode- cycle- max- warm+ W=00:30:00 M=01:30:00 Mmin=- cap- choice=0 supply=230/50:ro";
        // Choosing the method again, unlike the standard, leaves the chosen 10 minutes alone.
        QTest::newRow("EN average 10 min, method again") << en30 << "choice=10 min (Other); method=average reading"
            << "mode- cycle- max- warm- W=00:10:00 M=01:10:00 Mmin=- cap- choice=2 supply=230/50:ro";
        // 20 minutes match no fixed item of the box, so the record opens as Custom with the time
        // field editable; the 10 minutes of the next row do match one.
        QTest::newRow("EN average stored 20 min") << "EN average nc Europe w=00:20:00 m=01:20:00" << ""
            << "mode- cycle- max- warm+ W=00:20:00 M=01:20:00 Mmin=- cap- choice=0 supply=230/50:ro";
        QTest::newRow("EN average stored 10 min") << "EN average nc Europe w=00:10:00 m=01:10:00" << ""
            << "mode- cycle- max- warm- W=00:10:00 M=01:10:00 Mmin=- cap- choice=2 supply=230/50:ro";
        QTest::newRow("IEC average hides the choice") << en30 << "standard=IEC 62301:2011"
            << "mode- cycle- max- warm+ W=00:30:00 M=01:30:00 Mmin=- cap=stab choice- supply=230/50:ro";
        QTest::newRow("EN after sampling") << "EN sampling nc Europe w=00:15:00 m=03:00:00" << "method=average reading"
            << "mode- cycle- max- warm- W=00:30:00 M=01:30:00 Mmin=00:15:00 cap- choice=1 supply=230/50:ro";
        // Sampling brings back its 15 minutes of warm-up, while the maximum of 01:10:00 stays
        // because it is above the new limit.
        QTest::newRow("EN back to sampling") << en30 << "choice=10 min (Other); method=sampling"
            << "mode+ cycle- max+ warm+ W=00:15:00 M=01:10:00 Mmin=00:15:00 cap=min choice- supply=230/50:ro";
    }

    void rules()
    {
        QFETCH(QString, start);
        QFETCH(QString, actions);
        QFETCH(QString, state);
        TestDetailsDialogFixture f;
        f.open(startRecord(start));
        act(f, actions);
        QCOMPARE(stateOf(f), state);
    }

    // One millisecond is the least it takes, also typed or stored as 0.
    void cycleNeverZero()
    {
        TestDetails details = startRecord(QStringLiteral("IEC sampling cyc Europe w=00:10:00 m=03:00:00"));
        // Set by hand because the record from startRecord() already carries 1 ms, which would
        // prove nothing about a stored 0.
        details.testParameters.cycleDurationForCyclicModeInMs = 0;
        TestDetailsDialogFixture f;
        f.open(details);
        auto* cycle = f.widget<QTimeEdit>(timeEdits["cycle"]);
        QCOMPARE(cycle->time(), QTime(0, 0, 0, 1));
        cycle->setTime(QTime(0, 0));
        QCOMPARE(cycle->time(), QTime(0, 0, 0, 1));
    }

    // Fields of other tabs and half-typed numbers do not stop the rules, and stay as typed.
    void rulesIgnoreUnreadableFields()
    {
        TestDetailsDialogFixture f;
        f.open(startRecord(QStringLiteral("IEC sampling nc Custom w=00:15:00 m=03:00:00")));
        f.widget<QLineEdit>(QStringLiteral("ambientTemperatureEdit"))->setText(QStringLiteral("abc"));
        f.widget<QLineEdit>(QStringLiteral("voltageLineEdit"))->setText(QString());
        f.widget<QComboBox>(QStringLiteral("shuntManufacturerComboBox"))->setEditText(QStringLiteral("Acme"));
        // Index -1 leaves the mode box without a choice, so the rules must cope with a missing
        // mode as well.
        f.widget<QComboBox>(boxes["mode"])->setCurrentIndex(-1);
        act(f, QStringLiteral("method=direct meter reading"));
        // The emptied voltage stays empty, hence "supply=/60"; the 60 Hz come from the custom
        // region of the start record.
        QCOMPARE(stateOf(f), QStringLiteral("mode- cycle- max+ warm+ W=00:30:00 M=03:00:00 Mmin=00:15:00 cap=stab choice- "
                                            "supply=/60:rw"));
        QCOMPARE(f.widget<QLineEdit>(QStringLiteral("ambientTemperatureEdit"))->text(), QStringLiteral("abc"));
    }

    // Stored durations a time field cannot hold are shown clamped, named in a warning and
    // written back until the operator changes the field.
    void keptDurations_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("field");  // warm|cycle|max
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("typed");  // empty: left alone
        QTest::addColumn<qint64>("written");
        const char* const sampling = "IEC sampling nc Europe w=00:15:00 m=03:00:00";
        // qint64 rather than int, because Qt Test wants the streamed type to be that of the
        // column; the same holds for qint64(-60000) below.
        const qint64 hour = 3600000;
        QTest::newRow("maximum 25 h") << sampling << "max" << 25 * hour << "23:59:59.999"
            << "Maximum duration: the stored 25:00:00.000 cannot be shown here; it is kept unless you change it."
            << "" << 25 * hour;
        // Once the operator types 02:00:00 the warning is gone, and 7200000 ms are written in
        // place of the stored 25 hours.
        QTest::newRow("maximum 25 h, changed") << sampling << "max" << 25 * hour << "23:59:59.999" << "" << "02:00:00"
                                              << 2 * hour;
        // 24 hours is the first duration that no longer fits, one millisecond above the last time
        // shown.
        QTest::newRow("maximum 24 h") << sampling << "max" << 24 * hour << "23:59:59.999"
            << "Maximum duration: the stored 24:00:00.000 cannot be shown here; it is kept unless you change it."
            << "" << 24 * hour;
        // A negative duration is clamped at the other end, to 00:00:00, and keeps its sign in the
        // warning.
        QTest::newRow("warm-up negative") << "IEC sampling lim Europe w=00:00:00 m=03:00:00" << "warm" << qint64(-60000)
            << "00:00:00"
            << "Minimum duration: the stored -00:01:00.000 cannot be shown here; it is kept unless you change it."
            << "" << qint64(-60000);
        // The warning uses the caption the field has under the chosen method: "Stabilization time"
        // for direct reading, "Minimum duration" for sampling.
        QTest::newRow("warm-up 30 h, direct") << "IEC direct nc Europe w=00:30:00 m=03:00:00" << "warm" << 30 * hour
            << "23:59:59.999"
            << "Stabilization time: the stored 30:00:00.000 cannot be shown here; it is kept unless you change it."
            << "" << 30 * hour;
        QTest::newRow("cycle 26 h") << "IEC sampling cyc Europe w=00:10:00 m=03:00:00" << "cycle" << 26 * hour
            << "23:59:59.999"
            << "Cycle duration: the stored 26:00:00.000 cannot be shown here; it is kept unless you change it."
            << "" << 26 * hour;
    }

    void keptDurations()
    {
        QFETCH(QString, start);
        QFETCH(QString, field);
        QFETCH(qint64, stored);
        QFETCH(QString, shown);
        QFETCH(QString, warning);
        QFETCH(QString, typed);
        QFETCH(qint64, written);
        TestDetails details = startRecord(start);
        // Stored after startRecord(), whose tokens pass through QTime and could not carry 24 hours
        // or a negative value.
        durationField(details.testParameters, field) = stored;
        TestDetailsDialogFixture f;
        f.open(details);
        auto* edit = f.widget<QTimeEdit>(timeEdits[field]);
        auto* label = f.widget<QLabel>(QStringLiteral("durationWarningLabel"));
        QCOMPARE(timeText(edit->time()), shown);
        // Stands for the operator's change, which ends the keeping of the stored value; rows with
        // an empty text leave the field alone.
        if (!typed.isEmpty())
            edit->setTime(timeOf(typed));
        QCOMPARE(label->isVisible(), !warning.isEmpty());
        QCOMPARE(label->text(), warning);

        TestDetails read = details;
        // Puts default parameters into the copy first, so that the value compared below must come
        // from the handler and not from the record that was opened.
        read.testParameters = TestDetails().testParameters;
        f.handler.getTestDetails(read);
        // The cast is needed because QCOMPARE takes two values of one type, and int64_t and qint64
        // are different types on some platforms.
        QCOMPARE(qint64(durationField(read.testParameters, field)), written);
    }
};

QVN_GUITEST_MAIN(TestTestParametersForm)
#include "test_testparametersform.moc"
