// The simulator's side of a connection: the input is what a client sends. The first byte picks
// the model (odd: the P9 generation, with its framings) and the second the size of the pieces the
// bytes arrive in (2 to the byte modulo 21: one byte to 1 MiB); the rest goes to a fresh session
// of a fresh instrument, whose continuous queries then run one tick. Links only the simulator's own sources. Checked: no sanitizer
// report, no hang, and the session's replies stay bounded.
#include "fuzz/support/fuzzsupport.h"

#include "tools/simulator/src/instrument.h"
#include "tools/simulator/src/options.h"
#include "tools/simulator/src/session.h"

#include <QCoreApplication>

namespace {

// A tick sends at most 2000 records per continuous query; one of the largest P9 requests is a
// few kilobytes.
constexpr qsizetype replyBound = qsizetype(1) << 30;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::makeApplication<QCoreApplication>("fuzz_simcommands");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Input in(data, size);
    tarvosim::Options options;
    options.model = tarvosim::findModel(QLatin1String(in.byte() & 1 ? "TarvoP9" : "TarvoP7"));
    options.clockFromZero = true;
    const qsizetype piece = qsizetype(1) << (in.byte() % 21);
    const QByteArray bytes = in.rest();

    tarvosim::Clock clock(options.speed);
    tarvosim::Instrument instrument(*options.model, options.conditions, nullptr);
    qsizetype replied = 0;
    {
        tarvosim::Session session(instrument, clock, options);
        QObject::connect(&session, &tarvosim::Session::send, [&](const QByteArray& reply) { replied += reply.size(); });
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            session.receive(bytes.mid(at, piece));
        QCoreApplication::processEvents();
    }
    // Timers and queued calls of the session are gone with it.
    QCoreApplication::removePostedEvents(nullptr);
    FUZZ_CHECK(replied < replyBound, QStringLiteral("%1 bytes of replies").arg(replied));
    return 0;
}
