// A stand-in for an NI-488.2 driver library: one board ("gpib0") with one instrument that
// listens at a primary address and echoes what it was sent, prefixed by "echo:".
// Built with FAKE_WITHOUT_THREAD_COUNT it lacks ThreadIbcnt, like older drivers.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int EDVR = 0;
constexpr int EABO = 6;
constexpr int firstDescriptor = 16;

std::mutex mutex;
std::string journal;
std::string pending;
int listenerAddress = 7;
int openDescriptor = -1;
int threadCountOverride = 0;
bool overrideCount = false;

thread_local int threadStatus = 0;
thread_local int threadError = 0;
thread_local int threadCount = 0;

void note(const std::string& entry)
{
    journal += entry;
    journal += ';';
}

void finish(int status, int error, long count);
} // namespace

extern "C" {
__attribute__((visibility("default"))) int user_ibsta = 0;
__attribute__((visibility("default"))) int user_iberr = 0;
__attribute__((visibility("default"))) long user_ibcntl = 0;
}

namespace {
void finish(int status, int error, long count)
{
    user_ibsta = status;
    user_iberr = error;
    user_ibcntl = count;
    threadStatus = status;
    threadError = error;
    threadCount = static_cast<int>(count);
}
} // namespace

// Controls for the tests.
FAKE_EXPORT void fake_reset(int listener)
{
    std::lock_guard<std::mutex> lock(mutex);
    journal.clear();
    pending.clear();
    listenerAddress = listener;
    overrideCount = false;
}

FAKE_EXPORT void fake_journal(char* out, int size)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::strncpy(out, journal.c_str(), size_t(size) - 1);
    out[size - 1] = '\0';
}

FAKE_EXPORT void fake_overrideThreadCount(int value)
{
    std::lock_guard<std::mutex> lock(mutex);
    threadCountOverride = value;
    overrideCount = true;
}

FAKE_EXPORT int ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("ibdev(" + std::to_string(board) + "," + std::to_string(pad) + "," + std::to_string(sad) + ","
         + std::to_string(tmo) + "," + std::to_string(eot) + "," + std::to_string(eos) + ")");
    if (board != 0 || pad < 0 || pad > 30) {
        finish(ERR, EDVR, 0);
        // Callers may rely only on the sign of a failed descriptor.
        return board == 1 ? -2 : -1;
    }
    openDescriptor = firstDescriptor + pad;
    finish(0, 0, 0);
    return openDescriptor;
}

FAKE_EXPORT int ibrsc(int ud, int v)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("ibrsc(" + std::to_string(ud) + "," + std::to_string(v) + ")");
    finish(0, 0, 0);
    return 0;
}

FAKE_EXPORT int ibsic(int ud)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("ibsic(" + std::to_string(ud) + ")");
    finish(0, 0, 0);
    return 0;
}

FAKE_EXPORT int ibln(int ud, int pad, int sad, short* listen)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("ibln(" + std::to_string(ud) + "," + std::to_string(pad) + "," + std::to_string(sad) + ")");
    *listen = (ud == 0 && pad == listenerAddress) ? 1 : 0;
    finish(0, 0, 0);
    return 0;
}

FAKE_EXPORT int ibclr(int ud)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("ibclr(" + std::to_string(ud) + ")");
    pending.clear();
    finish(0, 0, 0);
    return 0;
}

FAKE_EXPORT int ibloc(int ud)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("ibloc(" + std::to_string(ud) + ")");
    finish(0, 0, 0);
    return 0;
}

FAKE_EXPORT int ibonl(int ud, int v)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("ibonl(" + std::to_string(ud) + "," + std::to_string(v) + ")");
    if (ud == openDescriptor && v == 0)
        openDescriptor = -1;
    finish(0, 0, 0);
    return 0;
}

FAKE_EXPORT int ibwrt(int ud, const void* buffer, long count)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string data(static_cast<const char*>(buffer), size_t(count));
    note("ibwrt(" + std::to_string(ud) + "," + data + ")");
    if (ud != openDescriptor) {
        finish(ERR, EDVR, 0);
        return ERR;
    }
    if (data != "gtl\n")
        pending += "echo:" + data;
    finish(END, 0, count);
    if (overrideCount)
        threadCount = threadCountOverride;
    return END;
}

FAKE_EXPORT int ibrd(int ud, void* buffer, long count)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (ud != openDescriptor || pending.empty()) {
        // The bus time-out: nothing came.
        finish(ERR | TIMO, EABO, 0);
        return ERR | TIMO;
    }
    const size_t n = std::min(size_t(count), pending.size());
    std::memcpy(buffer, pending.data(), n);
    pending.erase(0, n);
    const int status = pending.empty() ? END : 0;
    finish(status, 0, long(n));
    if (overrideCount)
        threadCount = threadCountOverride;
    return status;
}

FAKE_EXPORT void SendIFC(int board)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("SendIFC(" + std::to_string(board) + ")");
    finish(board == 0 ? 0 : ERR, 0, 0);
}

FAKE_EXPORT void FindLstn(int board, const unsigned short* addresses, unsigned short* results, int limit)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("FindLstn(" + std::to_string(board) + ")");
    int found = 0;
    for (int i = 0; addresses[i] != 0xffff && found < limit; ++i)
        if (board == 0 && addresses[i] == listenerAddress)
            results[found++] = addresses[i];
    finish(0, 0, found);
}

FAKE_EXPORT int ThreadIbsta()
{
    return threadStatus;
}

FAKE_EXPORT int ThreadIberr()
{
    return threadError;
}

#ifndef FAKE_WITHOUT_THREAD_COUNT
FAKE_EXPORT int ThreadIbcnt()
{
    return threadCount;
}
#endif
