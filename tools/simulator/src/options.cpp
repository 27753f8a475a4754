/*
 * Checks the command line and turns it into an Options object, and holds the help text, the fault
 * names and the identification reply that depends on those options. parseOptions() reads the
 * arguments in one go and then works in a fixed order: model, links, clock, scenario, single
 * measured values, profile, faults. The scenario fills the measuring conditions first and the
 * single options overwrite parts of them, so their place on the command line does not matter. The
 * first bad value ends the work with a message, and the options count as complete only when the
 * result is Run.
 */
#include "tools/simulator/src/options.h"

#include <QCommandLineParser>

#include <cmath>
#include <limits>

namespace tarvosim {

namespace {

// Ties a fault to its spelling on the command line. The same entries serve the lookup of a name
// and the list of names in error messages, so the two cannot drift apart.
struct FaultName {
    Fault fault;
    const char* name;
};
// A fault without an entry here cannot be chosen with --fault. Fault::None has none, so "none" is
// refused as an unknown name; leaving the option out is the way to get it. The order of the
// entries is the order in which faultNames() lists them.
const FaultName kFaults[] = {
    {Fault::Silent, "silent"},
    {Fault::BadIdn, "bad-idn"},
    {Fault::UnknownModel, "unknown-model"},
    {Fault::SlowIdn, "slow-idn"},
    {Fault::IdnNoNewline, "idn-no-newline"},
    {Fault::ReadbackMismatch, "readback-mismatch"},
    {Fault::Crc, "crc"},
    {Fault::Sequence, "sequence"},
    {Fault::Magic, "magic"},
    {Fault::Garbage, "garbage"},
    {Fault::Disconnect, "disconnect"},
    {Fault::BackwardTimestamp, "backward-timestamp"},
    {Fault::DuplicateRecord, "duplicate-record"},
};

// A raw string: quotes, backslashes and line breaks reach the user as they stand here, so "\n" in
// the text is shown as two characters. It is converted with fromLatin1(), so a character beyond
// ASCII saved as UTF-8 would come out garbled. The defaults and limits named in it are written a
// second time in parseOptions(), and a change has to be made in both places.
const char* const kHelp = R"(Usage: tarvosim [options]

Instrument simulator: plays a power analyzer of the Tarvo family on TCP, local-socket and
pseudo-terminal links, one connection at a time (the next one is served after a disconnect).
Numbers are written with a point; "nan" only where it is said.

Links (at least one):
  --tcp PORT          listen on 127.0.0.1:PORT; 0 picks a free port.
  --local NAME        listen on the local socket NAME.
  --pty PATH          make a pseudo-terminal (raw mode) and a symbolic link to it at PATH.

Instrument:
  --model NAME        TarvoP7 (default), TarvoP9, TarvoS1, TarvoS1x or TarvoM4.
  --idn TEXT          the whole identification reply (default "QVN,<model>,<serial>,<firmware>"
                      with a firmware version the application accepts for the model).
  --speed N           the instrument clock runs N times faster than the wall clock (default 1).
  --clock-zero        the instrument clock reads 0 when the program starts and runs on over all
                      connections (default: it reads the wall-clock time at the start of each
                      connection, in microseconds since 1970-01-01 00:00 UTC).
  --rate HZ           records per second of instrument time while streaming, 0.000001 to 100000
                      (default 10); "cycr?" (the measuring time) answers 1/HZ seconds.

What is measured. Everything runs in instrument time from the start of each connection. A
scenario sets the numbers first; the options below replace single numbers of it, wherever
they stand on the command line.
  --scenario NAME     default stable:
                        stable         constant power, clean 230 V / 50 Hz supply
                        drift          as --drift 100+50*W (0.1 W/h + 5 % of the base power
                                       per hour)
                        cyclic         as --cycle 5/6*W,1.5*W,120 (mean: the base power)
                        over-limit     base power + 2 W (above every regulation limit)
                        voltage-high   as --voltage 235
                        frequency-nan  as --frequency nan
                        crest-factor   as --crest-factor 1.30,1.55
                        thd            the harmonic pattern 6 times stronger (about 3.7 %)
  --power W           base power in W (default 0.5).
  --voltage V         rms voltage "utrms" in V (default 230).
  --frequency HZ      frequency "freq" in Hz (default 50; "nan" allowed).
  --crest-factor MIN,MAX
                      smallest and largest voltage crest factor "flcn" and "flcx" (default
                      1.40,1.42); "nan" allowed; an empty field keeps the scenario's value, so
                      "1.30," moves only the minimum.
  --thd PERCENT       voltage harmonics "huam" scaled so that the distortion of the orders 2 to
                      13, sqrt(sum over n = 2..13 of (huam[n] / huam[1])^2), is PERCENT % (default:
                      a fixed pattern of about 0.62 %); huam[1] is what the voltage leaves beside
                      all harmonics (orders 2 to 50).
  --drift MW_PER_H    power slope in mW per hour, signed, from the start (default 0).
  --noise RELATIVE    each record's power is multiplied by 1 + RELATIVE * u, u uniform in
                      [-1, 1], one u per record of the connection (default 0).
  --seed N            seed of u (default 1): the same seed and the same requests give the same
                      values; the sequence starts again with every connection.
  --cycle LOW,HIGH,PERIOD_S
                      cyclic power: HIGH W for the first quarter of every PERIOD_S seconds, LOW W
                      for the rest (in place of the base power).
  --limited-duration S
                      after S seconds the power falls to a tenth (mode of limited duration).
  The power "p" of a record: the cycle level (or the base power) + drift * time, times 0.1
  after the limited duration, times the noise factor. The power factor "pf" is 0.6; "s", "q",
  "itrms" (= s / utrms) and the current harmonics follow the power.

Ranges: "uils?" 15, 30, 60, 150, 300, 600 V and "iils?" 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5,
1, 2, 5, 10, 20 A (float count, then the elements). A range value, set or given here, selects
the smallest listed range at or above it (above them all: the largest), compared in single
precision; "urng?" and "irng?" read the selected range back. Usage in %: "ovru?" = 100 * utrms
/ voltage range, "ovri?" = 100 * itrms / current range. For example "--voltage 300" reads 100 %
in the 300 V range, "--power 0.0138 --current-range 0.005" reads 2 % (itrms 0.1 mA).
  --voltage-range V   voltage range "urng" at start and after "*rst" (default 300).
  --current-range A   current range "irng" at start and after "*rst" (default 0.05).
  --range-change S:V,A
                      once per connection, at its first record S or more seconds after its
                      start, the instrument selects the ranges V and A of channel 0 on its own
                      (as an autoranging instrument would).

Recorded profile:
  --profile FILE      play the records of FILE (format below).
  --profile-end MODE  after the last row: repeat (default) or stop.

Faults:
  --fault NAME[:N]    misbehave for reliability tests. N counts the records of the connection
                      (queried or streamed, any stream; default: --fault-after) and is allowed
                      only with the faults that count records:
                        silent              never answer anything
                        bad-idn             identification of three fields
                        unknown-model       identification naming model TarvoX9
                        slow-idn            answer "*idn?" after 2.5 s (wall clock)
                        idn-no-newline      the identification reply without its line feed
                        readback-mismatch   the first setting of each connection is stored
                                            different from the value sent
                        crc                 corrupt the packet CRC of record N+1 (P9 full
                                            framing)
                        sequence            skip a sequence number before record N+1 (P9 full)
                        magic               wrong magic number in record N+1 (P9 full)
                        garbage             random unframed bytes after record N
                        disconnect          close the link after record N, which the client
                                            gets: a pty hangs up once the client has read it
                                            (3 s at most), and its PATH leads to a new
                                            pseudo-terminal
                        backward-timestamp  record N carries a timestamp 5 s earlier than its
                                            own
                        duplicate-record    record N is sent twice, same timestamp and values
  --fault-after N     the default N of the faults that count records (default 3).
  --stream-delay MS   the records of a continuous query leave MS milliseconds (wall clock, 0 to
                      60000; default 0) after they were measured, as from an instrument whose
                      measuring output lags behind its answers: answers, "*opc?" among them,
                      leave at once, so the answer to an "*opc?" behind a stop comes before the
                      query's last records, which still come, in their order.
  -h, --help          this text.

Signals: SIGUSR1 closes the connection being served as the disconnect fault does, whenever it
comes (the settings stay for the next connection); SIGINT, SIGTERM and SIGHUP end the program.

When a link is ready one line is printed and flushed: "listening tcp 127.0.0.1:PORT",
"listening local NAME", "listening pty PATH".

Profile format: a CSV text file. Its first line names the columns: "ts", then any of p, utrms,
freq, flcn, flcx, huam0 to huam13, ovru, ovri, pf, q, s, itrms, urng, irng (each at most once,
in any order, lower or upper case). Every further line is one record: the timestamp in whole
milliseconds and one number per column ("nan", "inf", "-inf" allowed); blank lines are skipped.
A UTF-8 byte order mark before the first line is skipped. Each continuous query plays the rows
from the first whenever it is started, one row per record at the set rate of the instrument
clock. A record's timestamp is its row's ts as written (in microseconds: ts * 1000), backward
and repeated ones included. A symbol of the file answers the row's value on every channel
(huamN is element N of the "huam" list; urng, irng, ovru, ovri replace what is read back and
computed); every other symbol answers the value computed as without a profile, and a column
changes no other symbol. After the last row, with repeat the last row's values go on and each
further timestamp is one measuring interval (1000 / HZ ms) after the one before, until one
would pass the largest timestamp (2^63 - 1 us), where the continuous query ends with a message;
with stop the continuous query ends (the connection stays). A request outside a continuous
query answers the row played last on the connection (the first row before any), with its
timestamp. Example:
  ts,p,freq,huam1,huam3
  0,0.51,50,229.9,0.4
  1000,0.52,nan,229.9,0.4

Instrument side: "*idn?" is answered as one text line. ":syst:lang qvn" enables the instrument
commands, "frmt 1" block replies (IEEE 488.2 definite-length blocks, one per query, and a line
feed), "frmt 0" text replies (values joined by ";"). On the P9, "*QMSD multi le 1" switches to
the full framing, "*QMSD multi le 0" to the light framing, in both directions; requests carry
" @> N" to answer on stream N. "*opc?" answers "#111\n" ("1\n" in text format) on the stream
that asked. Joined queries ("a?;b?", optionally behind "inim;" or "copy;") are answered as one
record. "actn;" defines the continuous query of a stream, "cont on"/"cont off" (P7) and
"actnam", "actstr", "cont NAME on|off" (P9) start and stop it. "gtl" stops streaming and
returns to unframed text. Set commands "sym value" (also "sym2 value", "sym value,group") are
stored per symbol, channel and group and read back exactly (a range: the one it selects);
"*rst" restores the defaults. A command line of more than 1 MiB (1048576 bytes, on any stream)
is dropped whole, up to its line feed, and nothing of it is run; complaints on the standard
error quote at most 80 characters of what the client sent.
Timestamps: "*tst? 21" and "*tst? 20" (P7) give the low and high 32 bits, "tsus?" (P9) all 64
bits of the instrument clock in microseconds (see --clock-zero); streamed records are stamped
exactly one measuring interval apart. Integer settings read back exactly; a value outside the
symbol's type (32 bits on the P7, 64 bits on the P9) is refused.
A connection ends when the client closes it; on the pseudo-terminal it begins with the first
bytes a client writes and ends when the last client closes the terminal (a hang-up), however
soon it is opened again. With it end its language, format, framing and streaming.

Checkable counter, no instrument's symbol: "simcount?" (float) answers the number of the record
on its reply stream in the current connection: 1 for the first record of a stream, one more for
every further record of that stream (queried or streamed, whether or not it holds "simcount?").
Also no instrument's: "simstart?" (64-bit integer) answers the instrument clock in microseconds
when the current connection began, the time from which its scenario runs, so that a record's
"tsus?" (or "*tst?") less "simstart?" is its time in the scenario.
)";

// Reads one number with a decimal point, whatever the user's locale, ignoring blanks around it.
// The value may be overwritten even when the result is false, so callers look at the result first.
bool toNumber(const QString& text, double& value, bool nanAllowed)
{
    // "nan" is taken in upper or lower case, and only for quantities where the caller allows it.
    // It is handled before the conversion because the finite check at the end would refuse it.
    if (nanAllowed && text.trimmed().compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

// Fills targets from a separated list of numbers in [low, high]; an empty field keeps its target
// when `keep` is set.
bool toNumbers(const QStringList& fields, std::initializer_list<double*> targets, double low, double high,
               bool nanAllowed = false, bool keep = false)
{
    // The number of fields must match exactly. One target with the text "0,5" does not fail here
    // when the caller passes the text unsplit, but toNumber() then refuses the comma; a pair given
    // as "1.30" without its comma fails here.
    if (fields.size() != qsizetype(targets.size()))
        return false;
    int index = 0;
    for (double* target : targets) {
        const QString& field = fields.at(index++);
        // The field is skipped but its place is used up, since the index has already moved on: in
        // "1.30," the first target becomes 1.30 and the second keeps what it held.
        if (keep && field.trimmed().isEmpty())
            continue;
        // Parsed into a local first, so a refused field does not touch its own target. Targets of
        // earlier fields are already written by then, which is why a false result has to end the
        // parsing.
        double value = 0;
        // Both limits are part of the range. A NaN gets this far only when it is allowed, and as
        // it is neither above nor below anything the range does not apply to it.
        if (!toNumber(field, value, nanAllowed) || (!std::isnan(value) && (value < low || value > high)))
            return false;
        *target = value;
    }
    return true;
}

} // namespace

// The name must match exactly, including case. When it is not found, the fault passed in stays as
// it was.
bool faultFromName(const QString& name, Fault& fault)
{
    for (const FaultName& entry : kFaults) {
        if (name == QLatin1String(entry.name)) {
            fault = entry.fault;
            return true;
        }
    }
    return false;
}

QStringList faultNames()
{
    QStringList names;
    for (const FaultName& entry : kFaults)
        names << QString::fromLatin1(entry.name);
    return names;
}

// Rests on the order of the enumerators: Crc and whatever has a higher value count records, lower
// values do not. A new fault therefore has to be placed on the right side of Crc in the enum.
// parseOptions() uses the answer to decide whether a name may carry ":N".
bool faultCountsRecords(Fault fault)
{
    return fault >= Fault::Crc;
}

// Puts the reply together in order of precedence: a fault that spoils the identification wins over
// the text of --idn, and that text wins over the reply built from the model. So --idn together
// with bad-idn still gives the bad reply. The line feed is not part of the result.
QString identification(const Options& options)
{
    // The fallbacks serve options without a model. After parseOptions() has returned Run the model
    // is set, since an unknown name ends the parsing.
    const QString model = options.model ? options.model->name : QStringLiteral("TarvoP7");
    const QString firmware = options.model ? options.model->firmware : QStringLiteral("4.160");
    switch (options.fault) {
    case Fault::BadIdn:
        // The firmware field is left out, which makes three fields in place of four:
        // "QVN,TarvoP7,000123" for the P7.
        return QStringLiteral("QVN,%1,000123").arg(model);
    case Fault::UnknownModel:
        // Only the model name is false here; the firmware is still that of the chosen model, so
        // the reply keeps its four fields.
        return QStringLiteral("QVN,TarvoX9,000123,%1").arg(firmware);
    default:
        break;
    }
    // An --idn given with an empty text counts as not given, and the reply built from the model is
    // used.
    if (!options.idn.isEmpty())
        return options.idn;
    return QStringLiteral("QVN,%1,000123,%2").arg(model, firmware);
}

QString helpText()
{
    return QString::fromLatin1(kHelp);
}

// Help is looked for after the arguments have been split but before any value is checked: "--help
// --speed x" shows the help, while "--help" beside an unknown option is an error. On Error the
// message is in error and the options may be half filled, so the caller must not use them.
ParseResult parseOptions(const QStringList& arguments, Options& options, QString& error)
{
    QCommandLineParser parser;
    // Makes "-tcp 0" mean the same as "--tcp 0". By default Qt would read it as the separate short
    // options t, c and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The user sees kHelp and not a text made by the parser, so the descriptions given here just
    // repeat the names. Where a fourth argument stands, it is the default that value() returns
    // when the option is absent; options without one are tested with isSet() or treated as absent
    // when empty.
    const QCommandLineOption help({"h", "help"}, "help");
    const QCommandLineOption model("model", "model", "NAME", "TarvoP7");
    const QCommandLineOption idn("idn", "idn", "TEXT");
    const QCommandLineOption tcp("tcp", "tcp", "PORT");
    const QCommandLineOption local("local", "local", "NAME");
    const QCommandLineOption pty("pty", "pty", "PATH");
    const QCommandLineOption speed("speed", "speed", "N", "1");
    const QCommandLineOption clockZero("clock-zero", "clock-zero");
    const QCommandLineOption rate("rate", "rate", "HZ", "10");
    const QCommandLineOption scenario("scenario", "scenario", "NAME", "stable");
    const QCommandLineOption power("power", "power", "W", "0.5");
    const QCommandLineOption voltage("voltage", "voltage", "V");
    const QCommandLineOption frequency("frequency", "frequency", "HZ");
    const QCommandLineOption crestFactor("crest-factor", "crest-factor", "MIN,MAX");
    const QCommandLineOption thd("thd", "thd", "PERCENT");
    const QCommandLineOption drift("drift", "drift", "MW_PER_H");
    const QCommandLineOption noise("noise", "noise", "RELATIVE");
    const QCommandLineOption seed("seed", "seed", "N", "1");
    const QCommandLineOption cycle("cycle", "cycle", "LOW,HIGH,PERIOD_S");
    const QCommandLineOption limitedDuration("limited-duration", "limited-duration", "S");
    const QCommandLineOption voltageRange("voltage-range", "voltage-range", "V");
    const QCommandLineOption currentRange("current-range", "current-range", "A");
    const QCommandLineOption rangeChange("range-change", "range-change", "S:V,A");
    const QCommandLineOption profile("profile", "profile", "FILE");
    const QCommandLineOption profileEnd("profile-end", "profile-end", "MODE", "repeat");
    const QCommandLineOption fault("fault", "fault", "NAME[:N]");
    const QCommandLineOption faultAfter("fault-after", "fault-after", "N", "3");
    const QCommandLineOption streamDelay("stream-delay", "stream-delay", "MS", "0");
    parser.addOptions({help, model, idn, tcp, local, pty, speed, clockZero, rate, scenario, power, voltage, frequency, crestFactor,
                       thd, drift, noise, seed, cycle, limitedDuration, voltageRange, currentRange, rangeChange, profile,
                       profileEnd, fault, faultAfter, streamDelay});
    // parse() reports a failure to the caller, whereas process() would print the message and end
    // the program by itself. Unknown options and missing values are caught here, bad values
    // further down.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return ParseResult::Error;
    }
    if (parser.isSet(help))
        return ParseResult::Help;
    // No option takes loose words, so one that is left over is most likely a value cut off by a
    // blank, as in "--cycle 0.4, 0.9,60".
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return ParseResult::Error;
    }
    // Builds the message from the option's last name, which is the long one, and its text as
    // typed, for example "bad speed 'x'". It returns Error so that a failed check can set the
    // message and leave in one statement.
    const auto bad = [&](const QCommandLineOption& option) {
        error = QStringLiteral("bad %1 '%2'").arg(option.names().constLast(), parser.value(option));
        return ParseResult::Error;
    };
    // A single number in [low, high], stored only when the option is given.
    const auto number = [&](const QCommandLineOption& option, double& target, double low, double high, bool nanAllowed = false) {
        // An absent option counts as a success and leaves the target alone. This is how the
        // scenario's numbers survive where the user replaces none of them.
        return !parser.isSet(option) || toNumbers({parser.value(option)}, {&target}, low, high, nanAllowed);
    };
    // The smallest normal positive double. Used as a lower limit it shuts out zero although the
    // limits belong to the range: "--voltage 0" is refused, while "--power 0", with the limit 0,
    // is accepted.
    constexpr double kPositive = std::numeric_limits<double>::min();

    options.model = findModel(parser.value(model));
    if (!options.model) {
        error = QStringLiteral("unknown model '%1' (one of %2)").arg(parser.value(model), modelNames().join(", "));
        return ParseResult::Error;
    }
    options.idn = parser.value(idn);
    bool ok = true;
    // toUInt() refuses signs and anything that is not a whole number, and the comparison keeps the
    // later cast to 16 bits from wrapping: 65536 would otherwise become 0.
    if (parser.isSet(tcp)) {
        const uint port = parser.value(tcp).toUInt(&ok);
        if (!ok || port > 65535) {
            error = QStringLiteral("bad TCP port '%1'").arg(parser.value(tcp));
            return ParseResult::Error;
        }
        // A flag beside the number is needed because port 0 is a valid request, for a free port.
        // The other two links need none, as an empty name stands for absent.
        options.tcp = true;
        options.tcpPort = uint16_t(port);
    }
    options.localName = parser.value(local);
    options.ptyPath = parser.value(pty);
    // Links may be combined freely, but without one there would be nothing to serve. "--local"
    // with an empty name does not count as a link.
    if (!options.tcp && options.localName.isEmpty() && options.ptyPath.isEmpty()) {
        error = QStringLiteral("no link: give --tcp, --local or --pty");
        return ParseResult::Error;
    }
    // Parsed even when absent, since the default text "1" goes through the same check. Zero is
    // refused, so the instrument clock cannot stand still.
    if (!toNumbers({parser.value(speed)}, {&options.speed}, kPositive, 1e6))
        return bad(speed);
    options.clockFromZero = parser.isSet(clockZero);

    Scenario named = Scenario::Stable;
    if (!scenarioFromName(parser.value(scenario), named)) {
        error = QStringLiteral("unknown scenario '%1' (one of %2)").arg(parser.value(scenario), scenarioNames().join(", "));
        return ParseResult::Error;
    }
    double basePower = 0;
    // Read ahead of the other measured values because the scenario's conditions are computed from
    // it.
    if (!toNumbers({parser.value(power)}, {&basePower}, 0, 1e6))
        return bad(power);
    Conditions& c = options.conditions;
    // Replaces the whole set of conditions, and c refers to the set inside options. The single
    // overrides therefore have to come after this line, or they would be lost. The rate is parsed
    // from its default as well, so it replaces the scenario's rate even when --rate is absent.
    c = scenarioConditions(named, basePower);
    // A longer measuring interval is no instrument's, and its timestamps would soon overflow.
    if (!toNumbers({parser.value(rate)}, {&c.rate}, 1e-6, 100000)) {
        error = QStringLiteral("bad rate '%1' (records per second, 0.000001 to 100000)").arg(parser.value(rate));
        return ParseResult::Error;
    }
    // Zero is excluded here; the current is described in the help as s / utrms, which needs a
    // voltage other than 0.
    if (!number(voltage, c.voltage, kPositive, 1e6))
        return bad(voltage);
    if (!number(frequency, c.frequency, 0, 1e6, true))
        return bad(frequency);
    // split() keeps empty fields, so "1.30," yields two fields and the maximum stays as the
    // scenario set it. ",1.55" moves only the maximum, and "1.30" without a comma is refused for
    // having one field.
    if (parser.isSet(crestFactor)
        && !toNumbers(parser.value(crestFactor).split(','), {&c.crestFactorMin, &c.crestFactorMax}, 0, 1000, true, true))
        return bad(crestFactor);
    if (!number(thd, c.thdPercent, 0, 1000))
        return bad(thd);
    // The option is in milliwatts per hour, the conditions are in watts per hour. Starting from
    // the scenario's own slope lets the conversion back run in either case: without --drift 0.125
    // W/h becomes 125 and then 0.125 again, and "--drift 250" gives 0.25 W/h.
    double driftMilliwatts = c.driftWattsPerHour * 1000.0;
    if (!number(drift, driftMilliwatts, -1e9, 1e9))
        return bad(drift);
    c.driftWattsPerHour = driftMilliwatts / 1000.0;
    // With at most 1 the factor 1 + noise * u, u between -1 and 1, stays between 0 and 2, so noise
    // cannot turn the sign of the power.
    if (!number(noise, c.noise, 0, 1))
        return bad(noise);
    options.seed = parser.value(seed).toUInt(&ok);
    if (!ok)
        return bad(seed);
    // Given together with the cyclic scenario, this replaces all of its cycle values. "0.4,0.9,60"
    // means 0.9 W for the first 15 s of each minute and 0.4 W for the other 45 s.
    if (parser.isSet(cycle)) {
        double period = 0;
        // The three fields share one range that starts at 0, because a level of 0 W is valid. The
        // period must be greater than 0, hence the separate test and the local variable.
        if (!toNumbers(parser.value(cycle).split(','), {&c.cycleLow, &c.cycleHigh, &period}, 0, 1e6) || !(period > 0))
            return bad(cycle);
        c.cyclic = true;
        c.cyclePeriodSeconds = period;
    }
    if (!number(limitedDuration, c.limitedDurationSeconds, 0, 1e9))
        return bad(limitedDuration);
    // Any value in the limits is taken here, not just a range the instrument lists; picking the
    // listed range is not done while parsing.
    if (!number(voltageRange, c.voltageRange, 0, 1e6))
        return bad(voltageRange);
    if (!number(currentRange, c.currentRange, 0, 1e6))
        return bad(currentRange);
    // "30:600,1" splits at the colon into the time 30 s and the pair "600,1", and the pair splits
    // at the comma into 600 V and 1 A. No part may be left out.
    if (parser.isSet(rangeChange)) {
        const QStringList parts = parser.value(rangeChange).split(':');
        if (parts.size() != 2 || !toNumbers({parts.first()}, {&c.rangeChangeSeconds}, 0, 1e9)
            || !toNumbers(parts.last().split(','), {&c.rangeChangeVoltage, &c.rangeChangeCurrent}, 0, 1e6))
            return bad(rangeChange);
    }

    // Clears a profile left from an earlier use of the same options, so that leaving out --profile
    // means none.
    options.profile.reset();
    if (parser.isSet(profile)) {
        // Loaded into an object of its own and handed over only on success, so a file that fails
        // to load does not end up in the options. load() receives the error text to fill, which is
        // why no message is set here. Copies of the options share the loaded rows through the
        // shared pointer.
        auto loaded = std::make_shared<Profile>();
        if (!loaded->load(parser.value(profile), error))
            return ParseResult::Error;
        options.profile = loaded;
    }
    const QString end = parser.value(profileEnd);
    // Checked even without --profile, so a misspelt mode is reported rather than passed over.
    if (end != QLatin1String("repeat") && end != QLatin1String("stop"))
        return bad(profileEnd);
    options.profileStops = end == QLatin1String("stop");

    // The text must be a whole number; a fraction such as "1.5" fails the conversion.
    options.streamDelayMs = parser.value(streamDelay).toInt(&ok);
    if (!ok || options.streamDelayMs < 0 || options.streamDelayMs > kMaxStreamDelayMs)
        return bad(streamDelay);

    // Read before --fault, because an N attached to the fault's name overwrites it: "--fault crc:5
    // --fault-after 7" ends with 5 in either order. 0 is allowed, and by the help's N+1 rule makes
    // crc strike the first record.
    options.faultAfter = parser.value(faultAfter).toInt(&ok);
    if (!ok || options.faultAfter < 0)
        return bad(faultAfter);
    options.fault = Fault::None;
    if (parser.isSet(fault)) {
        // "crc:5" gives a name and a count, "silent" a name alone.
        const QStringList parts = parser.value(fault).split(':');
        if (!faultFromName(parts.first(), options.fault)) {
            error = QStringLiteral("unknown fault '%1' (one of %2)").arg(parts.first(), faultNames().join(", "));
            return ParseResult::Error;
        }
        // Refuses a count on a fault that does not use one, as in "silent:2", and a second colon,
        // as in "crc:1:2".
        if (parts.size() > 2 || (parts.size() == 2 && !faultCountsRecords(options.fault)))
            return bad(fault);
        if (parts.size() == 2) {
            // An empty count, as in "crc:", fails the conversion and is reported instead of
            // falling back to --fault-after.
            options.faultAfter = parts.last().toInt(&ok);
            if (!ok || options.faultAfter < 0)
                return bad(fault);
        }
    }
    return ParseResult::Run;
}

} // namespace tarvosim
