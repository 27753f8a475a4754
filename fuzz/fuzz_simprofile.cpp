// The simulator's recorded profiles: the input is the CSV text of "--profile FILE". An accepted
// profile is played by a fresh instrument of each generation through a continuous query of every
// profile symbol, in binary and in text format, for one tick at a clock fast enough to play the
// whole profile. Links only the simulator's own sources. Checked: a refusal says why in a bounded
// message; an accepted profile has rows, and playing it raises no sanitizer report.
#include "fuzz/support/fuzzsupport.h"

#include "tools/simulator/src/instrument.h"
#include "tools/simulator/src/options.h"
#include "tools/simulator/src/profile.h"
#include "tools/simulator/src/session.h"

#include <QCoreApplication>
#include <memory>

namespace {

// The longest refusal: a line number, an excerpt of 80 characters of the field and the list of
// the known symbols.
constexpr qsizetype messageBound = 1000;

void play(const std::shared_ptr<const tarvosim::Profile>& profile, const char* model, const QByteArray& format)
{
    tarvosim::Options options;
    options.model = tarvosim::findModel(QLatin1String(model));
    options.clockFromZero = true;
    options.profile = profile;
    options.profileStops = true;
    // Every row at once: a tick plays at most 2000 records.
    options.speed = 1e9;
    tarvosim::Clock clock(options.speed);
    tarvosim::Instrument instrument(*options.model, options.conditions, profile.get());
    {
        tarvosim::Session session(instrument, clock, options);
        QObject::connect(&session, &tarvosim::Session::send, [](const QByteArray&) {});
        session.receive("syst:lang qvn\nfrmt " + format + "\n");
        session.receive("actn;p?;utrms?;freq?;flcn?;flcx?;huam? (0:13);ovru?;ovri?;pf?;q?;s?;itrms?;urng?;irng?\n");
        session.receive("cont on\n");
        // A request outside the continuous query answers with the row played last.
        session.receive("p?;huam? (0:13)\n");
        QCoreApplication::processEvents();
    }
    QCoreApplication::removePostedEvents(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::makeApplication<QCoreApplication>("fuzz_simprofile");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto profile = std::make_shared<tarvosim::Profile>();
    QString error;
    if (!profile->parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), error)) {
        FUZZ_CHECK(!error.isEmpty() && error.size() <= messageBound,
                   QStringLiteral("refusal of %1 characters: %2").arg(error.size()).arg(error.left(200)));
        return 0;
    }
    FUZZ_CHECK(profile->size() > 0, QStringLiteral("a profile without rows"));
    play(profile, "TarvoP7", "1");
    play(profile, "TarvoP9", "0");
    return 0;
}
