#include "tools/simulator/src/options.h"

#include <QCommandLineParser>

namespace tarvosim {

namespace {

struct FaultName {
    Fault fault;
    const char* name;
};
const FaultName kFaults[] = {
    {Fault::Silent, "silent"},
    {Fault::BadIdn, "bad-idn"},
    {Fault::UnknownModel, "unknown-model"},
    {Fault::SlowIdn, "slow-idn"},
    {Fault::Crc, "crc"},
    {Fault::Sequence, "sequence"},
    {Fault::Magic, "magic"},
    {Fault::Garbage, "garbage"},
    {Fault::Disconnect, "disconnect"},
    {Fault::ReadbackMismatch, "readback-mismatch"},
};

const char* const kHelp = R"(Usage: tarvosim [options]

Instrument simulator: plays a power analyzer of the Tarvo family on TCP, local-socket and
pseudo-terminal links, one connection at a time (the next one is served after a disconnect).

Options:
  --model NAME        TarvoP7 (default), TarvoP9, TarvoS1, TarvoS1x or TarvoM4.
  --idn TEXT          the whole identification reply (default "QVN,<model>,<serial>,<firmware>"
                      with a firmware version the application accepts for the model).
  --tcp PORT          listen on 127.0.0.1:PORT; 0 picks a free port.
  --local NAME        listen on the local socket NAME.
  --pty PATH          make a pseudo-terminal (raw mode) and a symbolic link to it at PATH.
  --speed N           the instrument clock runs N times faster than the wall clock (default 1).
  --rate HZ           records per second of instrument time while streaming (default 10).
  --scenario NAME     what is measured (default stable; patterns run in instrument time from the
                      start of each connection):
                        stable         constant power, clean 230 V / 50 Hz supply
                        drift          power rising by 0.1 W/h + 5 % of the base power per hour
                        cyclic         1.5 x base power for 30 s of every 120 s, 5/6 of it
                                       otherwise (mean: the base power)
                        over-limit     base power + 2 W (above every regulation limit)
                        voltage-high   235 V supply
                        frequency-nan  the frequency reads NaN
                        crest-factor   crest factors 1.30 (min) and 1.55 (max)
                        thd            voltage harmonic distortion about 3.7 %
  --power W           base power in watts (default 0.5).
  --fault NAME        misbehave for reliability tests:
                        silent             never answer anything
                        bad-idn            identification of three fields
                        unknown-model      identification naming model TarvoX9
                        slow-idn           answer "*idn?" after 2.5 s (wall clock)
                        crc                corrupt the packet CRC of record N+1 (P9 full framing)
                        sequence           skip a sequence number before record N+1 (P9 full)
                        magic              wrong magic number in record N+1 (P9 full)
                        garbage            random unframed bytes after record N
                        disconnect         drop the link after record N
                        readback-mismatch  the first setting of each connection is stored
                                           different from the value sent
  --fault-after N     N of the faults above (default 3): records of the connection, any stream.
  -h, --help          this text.

When a link is ready one line is printed and flushed: "listening tcp 127.0.0.1:PORT",
"listening local NAME", "listening pty PATH".

Instrument side: "*idn?" is answered as one text line. ":syst:lang qvn" enables the instrument
commands, "frmt 1" block replies (IEEE 488.2 definite-length blocks, one per query, and a line
feed), "frmt 0" text replies (values joined by ";"). On the P9, "*QMSD multi le 1" switches to
the full framing, "*QMSD multi le 0" to the light framing, in both directions; requests carry
" @> N" to answer on stream N. "*opc?" answers "#111\n" ("1\n" in text format) on the stream
that asked. Joined queries ("a?;b?", optionally behind "inim;" or "copy;") are answered as one
record. "actn;" defines the continuous query of a stream, "cont on"/"cont off" (P7) and
"actnam", "actstr", "cont NAME on|off" (P9) start and stop it. "gtl" stops streaming and
returns to unframed text. Set commands "sym value" (also "sym2 value", "sym value,group") are
stored per symbol, channel and group and read back exactly; "*rst" restores the defaults.
Timestamps: "*tst? 21" and "*tst? 20" (P7) give the low and high 32 bits, "tsus?" (P9) all 64
bits of the instrument clock in microseconds.

Checkable counter: "cycr?" answers the number of the record on its reply stream in the current
connection: 1 for the first record of a stream, one more for every further record of that
stream (queried or streamed, whether or not it holds "cycr?").

Ranges: "uils?" 15, 30, 60, 150, 300, 600 V and "iils?" 0.005 to 20 A (float count, then the
elements); "urng" (default 300) and "irng" (default 0.05) select the smallest listed range that
holds the value set, which "ovru?" and "ovri?" (usage in %) are computed from.
)";

} // namespace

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

QString identification(const Options& options)
{
    const QString model = options.model ? options.model->name : QStringLiteral("TarvoP7");
    const QString firmware = options.model ? options.model->firmware : QStringLiteral("4.160");
    switch (options.fault) {
    case Fault::BadIdn:
        return QStringLiteral("QVN,%1,000123").arg(model);
    case Fault::UnknownModel:
        return QStringLiteral("QVN,TarvoX9,000123,%1").arg(firmware);
    default:
        break;
    }
    if (!options.idn.isEmpty())
        return options.idn;
    return QStringLiteral("QVN,%1,000123,%2").arg(model, firmware);
}

QString helpText()
{
    return QString::fromLatin1(kHelp);
}

ParseResult parseOptions(const QStringList& arguments, Options& options, QString& error)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "help");
    const QCommandLineOption model("model", "model", "NAME", "TarvoP7");
    const QCommandLineOption idn("idn", "idn", "TEXT");
    const QCommandLineOption tcp("tcp", "tcp", "PORT");
    const QCommandLineOption local("local", "local", "NAME");
    const QCommandLineOption pty("pty", "pty", "PATH");
    const QCommandLineOption speed("speed", "speed", "N", "1");
    const QCommandLineOption rate("rate", "rate", "HZ", "10");
    const QCommandLineOption scenario("scenario", "scenario", "NAME", "stable");
    const QCommandLineOption power("power", "power", "W", "0.5");
    const QCommandLineOption fault("fault", "fault", "NAME");
    const QCommandLineOption faultAfter("fault-after", "fault-after", "N", "3");
    parser.addOptions({help, model, idn, tcp, local, pty, speed, rate, scenario, power, fault, faultAfter});
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return ParseResult::Error;
    }
    if (parser.isSet(help))
        return ParseResult::Help;
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
        return ParseResult::Error;
    }

    options.model = findModel(parser.value(model));
    if (!options.model) {
        error = QStringLiteral("unknown model '%1' (one of %2)").arg(parser.value(model), modelNames().join(", "));
        return ParseResult::Error;
    }
    options.idn = parser.value(idn);
    bool ok = true;
    if (parser.isSet(tcp)) {
        const uint port = parser.value(tcp).toUInt(&ok);
        if (!ok || port > 65535) {
            error = QStringLiteral("bad TCP port '%1'").arg(parser.value(tcp));
            return ParseResult::Error;
        }
        options.tcp = true;
        options.tcpPort = uint16_t(port);
    }
    options.localName = parser.value(local);
    options.ptyPath = parser.value(pty);
    if (!options.tcp && options.localName.isEmpty() && options.ptyPath.isEmpty()) {
        error = QStringLiteral("no link: give --tcp, --local or --pty");
        return ParseResult::Error;
    }
    options.speed = parser.value(speed).toDouble(&ok);
    if (!ok || !(options.speed > 0) || options.speed > 1e6) {
        error = QStringLiteral("bad speed '%1'").arg(parser.value(speed));
        return ParseResult::Error;
    }
    options.rate = parser.value(rate).toDouble(&ok);
    if (!ok || !(options.rate > 0) || options.rate > 100000) {
        error = QStringLiteral("bad rate '%1'").arg(parser.value(rate));
        return ParseResult::Error;
    }
    if (!scenarioFromName(parser.value(scenario), options.scenario)) {
        error = QStringLiteral("unknown scenario '%1' (one of %2)").arg(parser.value(scenario), scenarioNames().join(", "));
        return ParseResult::Error;
    }
    options.power = parser.value(power).toDouble(&ok);
    if (!ok || !(options.power >= 0) || options.power > 1e6) {
        error = QStringLiteral("bad power '%1'").arg(parser.value(power));
        return ParseResult::Error;
    }
    options.fault = Fault::None;
    if (parser.isSet(fault) && !faultFromName(parser.value(fault), options.fault)) {
        error = QStringLiteral("unknown fault '%1' (one of %2)").arg(parser.value(fault), faultNames().join(", "));
        return ParseResult::Error;
    }
    options.faultAfter = parser.value(faultAfter).toInt(&ok);
    if (!ok || options.faultAfter < 0) {
        error = QStringLiteral("bad fault-after '%1'").arg(parser.value(faultAfter));
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

} // namespace tarvosim
