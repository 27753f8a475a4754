/*
 * Turns a seed into a list of random steps for a walk, and gives each step a readable description
 * and a road for counting coverage. A step is a flat record whose option, delay, duration and
 * variant mean different things for different kinds, so the drawing code in plan and the reading
 * code in describe and roadOf have to agree. Some choices come from generators of their own, which
 * keeps the main sequence of a seed unchanged. The order of draws is therefore part of what a seed
 * means.
 */
#include "tests/e2e/explorerplan.h"

#include <QStringList>

namespace explorer {

// Indexed by Step::requests, for which plan draws values from 0 to 3.
const char* const requestsNames[4] = {"SIGTERM", "SIGTERM and SIGHUP at once", "SIGHUP twice",
                                      "SIGTERM, again later while the instrument hangs"};
// An entry that appears several times is drawn more often: the test action takes three of the
// seven places.
const char* const doubleClickActions[7] = {"actionTest", "actionTest", "actionTest", "actionDisconnect",
                                           "actionReconnect", "actionConfigure", "actionGenerateProtocol"};
// describe has its own list of names for these five, in the same order, so a change here needs one
// there.
const char* const fileActions[5] = {"actionNew", "actionLoad", "actionSave", "actionSaveAs", "actionExport"};
const char* const roadNames[12] = {"test",       "double click", "range change", "test information",
                                   "connection", "files",        "close",        "end of session",
                                   "certificate", "instrument hangs or goes", "lost link",
                                   "measuring ranges left open at the end of a session"};

// Makes the same draws in the same order for a given seed and count. An added, removed or
// reordered draw from the main generator shifts what the steps after it get, so a known seed would
// then describe another walk.
Plan plan(quint64 seed, int count)
{
    struct Weighted
    {
        Kind kind;
        int weight;
    };
    // Each road family takes some 4 % of the steps or more, so that most walks of 50 steps take
    // every one ("roads").
    static const Weighted kinds[] = {
        {Kind::TestButton, 14},     {Kind::TestAgain, 4}, {Kind::DoubleClick, 6}, {Kind::Ranges, 7},
        {Kind::TestInformation, 5}, {Kind::Search, 7},    {Kind::LabelLink, 3},   {Kind::Reconnect, 4},
        {Kind::Disconnect, 5},      {Kind::Files, 8},     {Kind::CloseYes, 3},    {Kind::CloseNo, 3},
        {Kind::SessionEnd, 5},      {Kind::Certificate, 5}, {Kind::Freeze, 14},   {Kind::Drop, 3},
        {Kind::LinkLost, 7},        {Kind::Slow, 3},      {Kind::Wait, 10},
    };
    // Summed from the table, so a weight can be changed without adjusting anything else. The
    // present weights add up to 116.
    int total = 0;
    for (const Weighted& entry : kinds)
        total += entry.weight;
    Plan walk;
    // These settings hold for the whole walk and use separate generators, so they take nothing
    // from the sequence of the steps.
    walk.saveAndRestore = Random(seed ^ 0x5A5A).chance(80);
    walk.german = Random(seed ^ 0x6C616E67).chance(30);
    // Drawn apart, so that the other choices of a seed stay as they were.
    Random asking(seed ^ 0x5349474E414Cull);
    Random leaving(seed ^ 0x52414E474553ull);
    Random random(seed);
    for (int i = 0; i < count; ++i) {
        Step step;
        // The roll is reduced by each weight it passes until it falls within one. A roll of 20
        // passes 14 and leaves 6, passes 4 and leaves 2, which is below the 6 of DoubleClick. A
        // roll below the total finds an entry.
        int roll = random.below(total);
        for (const Weighted& entry : kinds) {
            if (roll < entry.weight) {
                step.kind = entry.kind;
                break;
            }
            roll -= entry.weight;
        }
        // 0 is the connected instrument and 1 the other one. It is drawn for each step, including
        // kinds that do not act on a chosen instrument.
        step.which = random.chance(80) ? 0 : 1;
        switch (step.kind) {
        case Kind::Freeze:
            // Below and above the 5 s a stream may take to come back and the 10 s of a restore.
            step.durationMs = random.pick(std::array<int, 6>{300, 1000, 1500, 3000, 6500, 12000});
            break;
        case Kind::Drop:
            step.durationMs = random.pick(std::array<int, 3>{500, 2000, 5000});
            break;
        case Kind::Slow:
            step.durationMs = random.pick(std::array<int, 2>{2000, 6000});
            break;
        case Kind::Wait:
            step.durationMs = random.pick(std::array<int, 4>{200, 1000, 2500, 6000});
            break;
        case Kind::DoubleClick:
            // Drawn by the size of the array, so describe can use the option as an index into it.
            step.option = random.below(int(std::size(doubleClickActions)));
            // Within the 400 ms that make a double click.
            step.delayMs = random.pick(std::array<int, 4>{0, 60, 150, 350});
            break;
        case Kind::Ranges:
            // Changes: none, one, or a second one soon after or once the first has timed out.
            step.option = random.pick(std::array<int, 5>{0, 1, 1, 2, 2});
            step.delayMs = random.pick(std::array<int, 3>{150, 1500, 11000});
            step.durationMs = random.pick(std::array<int, 3>{300, 1500, 4000});
            // A third of them leave a window open until the session ends, drawn apart too.
            if (leaving.below(3) == 0) {
                // The ranges dialog is listed twice and is thus half of these cases. Steps that
                // leave nothing open keep the default.
                step.leftOpen = leaving.pick(std::array<int, 4>{int(LeftOpen::ShuntQuestion), int(LeftOpen::ShuntTestInformation),
                                                                int(LeftOpen::RangesDialog), int(LeftOpen::RangesDialog)});
                // Repeated values set the odds: three in ten each for 0 and 1, two in ten each for
                // 2 and 3.
                step.requests = leaving.pick(std::array<int, 10>{0, 0, 0, 1, 1, 1, 2, 2, 3, 3});
            }
            break;
        case Kind::Files:
            step.option = random.below(int(std::size(fileActions)));
            break;
        case Kind::SessionEnd:
            // One value for each of the five moments that describe tells apart.
            step.option = random.below(5);
            step.delayMs = random.pick(std::array<int, 5>{0, 100, 500, 2000, 6000});
            // Matters only when the instrument hangs at the end of the session, but it is drawn
            // for the other moments too.
            step.durationMs = random.pick(std::array<int, 2>{3000, 12000});
            step.requests = asking.pick(std::array<int, 10>{0, 0, 0, 1, 1, 1, 2, 2, 3, 3});
            break;
        case Kind::LinkLost:
            // Retry is listed twice, so it follows half of the broken links; the other two
            // outcomes get a quarter each.
            step.option = random.pick(std::array<int, 4>{int(AfterLoss::Retry), int(AfterLoss::Retry),
                                                         int(AfterLoss::Reconnect), int(AfterLoss::Nothing)});
            break;
        default:
            break;
        }
        // One spare number that several kinds split by remainders: modulo 100 for the test button,
        // 10 for the search and 3 for the test information.
        step.variant = random.below(1000);
        step.pauseMs = random.pick(std::array<int, 5>{0, 100, 400, 900, 1600});
        walk.steps.append(step);
    }
    return walk;
}

bool endsSession(const Step& step)
{
    // A measuring ranges step ends the session only if it leaves a window open; otherwise its
    // dialog is dealt with inside the step.
    return step.kind == Kind::SessionEnd || (step.kind == Kind::Ranges && LeftOpen(step.leftOpen) != LeftOpen::None);
}

XmlCharacters xmlCharacters(const Step& step)
{
    // Dividing by 3 first makes this choice independent of variant % 3, which picks the kind of
    // edit. Variants 1, 4 and 7 all change the appliance model, but give 0, 1 and 2 here.
    return XmlCharacters(step.variant / 3 % 3);
}

// The result is -1 for steps that count towards no road, so a caller must test for it before using
// it as an index.
int roadOf(const Step& step)
{
    switch (step.kind) {
    case Kind::TestButton:
    case Kind::TestAgain:
        return int(Road::Test);
    case Kind::DoubleClick:
        return int(Road::DoubleClick);
    case Kind::Ranges:
        // Comes before the look at the changes: a window left open decides the road, even when the
        // ranges were also changed.
        if (LeftOpen(step.leftOpen) != LeftOpen::None)
            return int(Road::RangesLeftOpen);
        // Opening the dialog without changing a range counts towards no road.
        return step.option > 0 ? int(Road::RangeChange) : -1;
    case Kind::TestInformation:
        return int(Road::TestInformation);
    case Kind::Search:
    case Kind::LabelLink:
    case Kind::Reconnect:
    case Kind::Disconnect:
        return int(Road::Connection);
    case Kind::Files:
        return int(Road::Files);
    case Kind::CloseYes:
    case Kind::CloseNo:
        return int(Road::Close);
    case Kind::SessionEnd:
        return int(Road::SessionEnd);
    case Kind::Certificate:
        return int(Road::Certificate);
    case Kind::Freeze:
    case Kind::Drop:
    case Kind::Slow:
        return int(Road::InstrumentHangsOrGoes);
    case Kind::LinkLost:
        return int(Road::LinkLost);
    case Kind::Wait:
        break;
    }
    return -1;
}

QString describe(const Step& step)
{
    // Used by the kinds that can act on either instrument; the others name the connected one
    // outright or need none.
    const QString instrument = step.which == 0 ? QStringLiteral("the connected instrument") : QStringLiteral("the other instrument");
    QString text;
    switch (step.kind) {
    case Kind::TestButton:
        // 15 of 100 remainders abort: variant 214 leaves 14 and aborts if asked, 215 leaves 15 and
        // does not.
        text = QStringLiteral("test button%1").arg(step.variant % 100 < 15 ? QStringLiteral(" (Abort if asked)") : QString());
        break;
    case Kind::TestAgain:
        text = QStringLiteral("test button, \"Test again\" if asked");
        break;
    case Kind::DoubleClick:
        text = QStringLiteral("double click on %1, %2 ms apart")
                   .arg(QLatin1String(doubleClickActions[step.option]))
                   .arg(step.delayMs);
        break;
    case Kind::Ranges: {
        // The delay between changes is mentioned only for two, as it has no meaning for fewer.
        const QString changes = step.option == 0 ? QStringLiteral("no change")
            : step.option == 1                   ? QStringLiteral("one change")
                                                 : QStringLiteral("two changes %1 ms apart").arg(step.delayMs);
        switch (LeftOpen(step.leftOpen)) {
        case LeftOpen::None:
            text = QStringLiteral("measuring ranges, %1, dialog open %2 ms").arg(changes).arg(step.durationMs);
            break;
        case LeftOpen::ShuntQuestion:
            text = QStringLiteral("measuring ranges, the shunt question left open");
            break;
        case LeftOpen::ShuntTestInformation:
            text = QStringLiteral("measuring ranges, Yes to the shunt question, the test information left open");
            break;
        case LeftOpen::RangesDialog:
            text = QStringLiteral("measuring ranges, %1, the dialog left open").arg(changes);
            break;
        }
        // Added after the switch because the three cases that leave a window open end alike. Here
        // the duration is the time until the session ends, not how long the dialog stays open.
        if (LeftOpen(step.leftOpen) != LeftOpen::None)
            text += QStringLiteral("; end of session (%1) %2 ms after it shows; start it again")
                        .arg(QLatin1String(requestsNames[step.requests]))
                        .arg(step.durationMs);
        break;
    }
    case Kind::TestInformation:
        // value returns an empty string for an index outside the list, where the index operator
        // would not be allowed.
        text = QStringLiteral("test information: %1").arg(
            QStringList{"power limit changed", "appliance model changed", "cancelled"}.value(step.variant % 3));
        // The XML characters belong to the changed appliance model alone. Variant 4 leaves 1 and
        // may carry them; variant 5 leaves 2, is a cancelled edit and is described without them.
        if (step.variant % 3 == 1 && xmlCharacters(step) != XmlCharacters::None)
            text += xmlCharacters(step) == XmlCharacters::Typed
                ? QStringLiteral(", typed with characters XML cannot hold")
                : QStringLiteral(", pasted with characters XML cannot hold, and the description too");
        break;
    case Kind::Search:
        // Remainders 0 to 6 connect, so seven of ten searches do: variant 236 connects and 237
        // aborts.
        text = QStringLiteral("search, then %1").arg(step.variant % 10 < 7 ? QStringLiteral("Connect") : QStringLiteral("Abort"));
        break;
    case Kind::LabelLink:
        text = QStringLiteral("link of the connection label");
        break;
    case Kind::Reconnect:
        text = QStringLiteral("reconnect");
        break;
    case Kind::Disconnect:
        text = QStringLiteral("disconnect");
        break;
    case Kind::Files:
        // Follows the order of fileActions, where the second entry, actionLoad, is called "open"
        // here.
        text = QStringLiteral("file: %1 when idle")
                   .arg(QStringList{"new", "open", "save", "save as", "export"}.value(step.option));
        break;
    case Kind::CloseYes:
        text = QStringLiteral("close the program (Yes if asked), start it again");
        break;
    case Kind::CloseNo:
        text = QStringLiteral("close the program, No if asked");
        break;
    case Kind::SessionEnd: {
        const QString asked = QLatin1String(requestsNames[step.requests]);
        // The moment decides which times are shown: none for an immediate end, the hang and the
        // delay for a hung instrument, the delay alone for the rest.
        switch (SessionMoment(step.option)) {
        case SessionMoment::Now:
            text = QStringLiteral("end of session (%1) at once").arg(asked);
            break;
        case SessionMoment::Later:
            text = QStringLiteral("end of session (%1) in %2 ms").arg(asked).arg(step.delayMs);
            break;
        case SessionMoment::WhileHung:
            text = QStringLiteral("the connected instrument hangs for %1 ms, end of session (%2) in %3 ms")
                       .arg(step.durationMs)
                       .arg(asked)
                       .arg(step.delayMs);
            break;
        case SessionMoment::DuringDisconnect:
            text = QStringLiteral("disconnect, end of session (%1) %2 ms after").arg(asked).arg(step.delayMs);
            break;
        case SessionMoment::DuringReplacement:
            text = QStringLiteral("search, connect, end of session (%1) %2 ms after").arg(asked).arg(step.delayMs);
            break;
        }
        text += QStringLiteral("; start it again");
        break;
    }
    case Kind::Certificate:
        text = QStringLiteral("certificate");
        break;
    case Kind::Freeze:
        text = QStringLiteral("%1 hangs for %2 ms").arg(instrument).arg(step.durationMs);
        break;
    case Kind::Drop:
        text = QStringLiteral("%1 goes away for %2 ms").arg(instrument).arg(step.durationMs);
        break;
    case Kind::LinkLost:
        // The list is read by the numeric value of the AfterLoss choice, so its order has to
        // follow that enumeration.
        text = QStringLiteral("the connected instrument's link breaks, its settings kept; then %1")
                   .arg(QStringList{"Retry", "Close and reconnect", "Close"}.value(step.option));
        break;
    case Kind::Slow:
        text = QStringLiteral("%1 answers slowly for %2 ms").arg(instrument).arg(step.durationMs);
        break;
    case Kind::Wait:
        text = QStringLiteral("wait %1 ms").arg(step.durationMs);
        break;
    }
    // The pause is drawn for each step, so it is added here once for all kinds.
    return QStringLiteral("%1; pause %2 ms").arg(text).arg(step.pauseMs);
}

} // namespace explorer
