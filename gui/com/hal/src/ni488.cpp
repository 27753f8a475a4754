/*
 * Forwards calls to a GPIB driver library that is opened on first use. Each call resolves its
 * entry, under a mutex until the address is cached, then runs the function and copies the
 * library's status variables into atomics that ibsta() and its siblings read. When the library or
 * a symbol cannot be had, those atomics receive a made-up error status instead, so callers meet an
 * ordinary failure. The per-thread getters skip the copying, and lastCallStatus() combines both
 * sources.
 */
#include "gui/com/hal/src/ni488.h"

#include "gui/common/src/logger.h"

#include <QByteArray>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <mutex>

namespace gui::com::ni488 {

namespace {

std::mutex loadMutex;
std::atomic<void*> libraryHandle{nullptr};
// Set before the handle is published, read after it was seen non-null.
volatile int* userIbsta = nullptr;
volatile int* userIberr = nullptr;
volatile long* userIbcntl = nullptr;

std::atomic<int> statusCopy{0};
std::atomic<int> errorCopy{0};
std::atomic<int> countCopy{0};
std::atomic<long> longCountCopy{0};
std::atomic<bool> missingLogged{false};

// One driver function: its exported name and its address, which stays null until the first
// successful lookup and is not reset afterwards.
struct Entry
{
    const char* name;
    std::atomic<void*> address{nullptr};
};

Entry eIbclr{"ibclr"}, eIbdev{"ibdev"}, eIbln{"ibln"}, eIbloc{"ibloc"}, eIbonl{"ibonl"}, eIbrd{"ibrd"},
    eIbrsc{"ibrsc"}, eIbsic{"ibsic"}, eIbwrt{"ibwrt"}, eFindLstn{"FindLstn"}, eSendIFC{"SendIFC"},
    eThreadIbsta{"ThreadIbsta"}, eThreadIberr{"ThreadIberr"}, eThreadIbcnt{"ThreadIbcnt"};

// Mimics the driver's own report of a system error: error bit set, error code 0, and the errno
// value in the count. With no library found and errno 0, ibsta() gives 0x8000 and ibcntl() gives
// ENOENT.
void setMissing(int systemError)
{
    statusCopy = ERR;
    errorCopy = 0;
    countCopy = systemError;
    longCountCopy = systemError;
}

void* findStatusVariable(void* handle, const char* name, const char* plainName)
{
    dlerror();
    if (void* address = dlsym(handle, name))
        return address;
    // Drivers on this platform export the status under the plain names.
    return dlsym(handle, plainName);
}

// Called with loadMutex held. Returns the handle or null (copies set as for a missing entry).
void* loadLibrary()
{
    // Another entry may have loaded the library already; all entries share one handle.
    if (void* handle = libraryHandle.load())
        return handle;

    QList<QByteArray> names;
    const QByteArray configured = qgetenv("QVN_GPIB_LIBRARY");
    if (!configured.isEmpty())
        names << configured;
    else
        names << "libgpib.so.0" << "libgpib.so" << "libni4882.so.1" << "libni4882.so";

    QString failure;
    for (const QByteArray& name : names) {
        errno = 0;
        // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a
        // call; RTLD_LOCAL keeps its plain names, such as ibsta, out of global symbol lookup.
        void* handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* text = dlerror();
            failure = text ? QString::fromLocal8Bit(text) : QString::fromLocal8Bit(name);
            continue;
        }
        void* sta = findStatusVariable(handle, "user_ibsta", "ibsta");
        void* err = findStatusVariable(handle, "user_iberr", "iberr");
        void* cnt = findStatusVariable(handle, "user_ibcntl", "ibcntl");
        if (!sta || !err || !cnt) {
            failure = QStringLiteral("%1: status variables not found").arg(QString::fromLocal8Bit(name));
            // A library without all three status variables is of no use to copyStatus(), so it is
            // released and the next name gets its turn.
            dlclose(handle);
            continue;
        }
        userIbsta = static_cast<volatile int*>(sta);
        userIberr = static_cast<volatile int*>(err);
        userIbcntl = static_cast<volatile long*>(cnt);
        libraryHandle.store(handle);
        return handle;
    }

    // dlopen need not set errno, so ENOENT stands in for 0. The failure is not remembered: the
    // next call tries the names again, and only the log entry is limited to one.
    setMissing(errno != 0 ? errno : ENOENT);
    if (!missingLogged.exchange(true))
        gui::common::Logger::instance()->log(gui::common::Info,
                                             QStringLiteral("GPIB library not available: %1").arg(failure));
    return nullptr;
}

// The entry's function address, resolved once; null (copies set) when it cannot be had.
template <typename Function>
Function resolve(Entry& entry)
{
    if (void* address = entry.address.load())
        return reinterpret_cast<Function>(address);
    std::lock_guard<std::mutex> lock(loadMutex);
    // Checked again under the lock, as another thread may have resolved the entry while this one
    // waited.
    if (void* address = entry.address.load())
        return reinterpret_cast<Function>(address);
    void* handle = loadLibrary();
    if (!handle)
        return nullptr;
    dlerror();
    void* address = dlsym(handle, entry.name);
    if (!address) {
        setMissing(ENOSYS);
        return nullptr;
    }
    // Stored only after the library is loaded, so a thread that sees the address on the lock-free
    // path also sees valid status pointers.
    entry.address.store(address);
    return reinterpret_cast<Function>(address);
}

void copyStatus()
{
    statusCopy = *userIbsta;
    errorCopy = *userIberr;
    // Read once, so that the int and long copies come from the same value.
    const long count = *userIbcntl;
    countCopy = static_cast<int>(count);
    longCountCopy = count;
}

// Function is named by the caller and fixes the driver's signature; the arguments are deduced and
// converted to it. Without a function the result is the status set by setMissing(), normally
// 0x8000.
template <typename Function, typename... Args>
int callWithStatus(Entry& entry, Args... args)
{
    const auto function = resolve<Function>(entry);
    if (!function)
        return statusCopy.load();
    const int result = function(args...);
    copyStatus();
    return result;
}

// Without a function, output arguments such as the FindLstn results stay untouched; the published
// status tells the caller.
template <typename Function, typename... Args>
void callVoid(Entry& entry, Args... args)
{
    if (const auto function = resolve<Function>(entry)) {
        function(args...);
        copyStatus();
    }
}

// Does not call copyStatus(), so reading a per-thread value leaves the published copies alone
// unless the lookup itself fails.
int callThreadValue(Entry& entry)
{
    const auto function = resolve<int (*)()>(entry);
    return function ? function() : missingThreadValue;
}

} // namespace

int ibclr(int ud)
{
    return callWithStatus<int (*)(int)>(eIbclr, ud);
}

int ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    // Cannot use callWithStatus(): its fallback 0x8000 is the positive number 32768 and would pass
    // for a descriptor, while callers test for a negative one.
    const auto function = resolve<int (*)(int, int, int, int, int, int)>(eIbdev);
    if (!function)
        return -1;
    const int result = function(board, pad, sad, tmo, eot, eos);
    copyStatus();
    return result;
}

int ibln(int ud, int pad, int sad, short* listen)
{
    return callWithStatus<int (*)(int, int, int, short*)>(eIbln, ud, pad, sad, listen);
}

int ibloc(int ud)
{
    return callWithStatus<int (*)(int)>(eIbloc, ud);
}

int ibonl(int ud, int v)
{
    return callWithStatus<int (*)(int, int)>(eIbonl, ud, v);
}

int ibrd(int ud, void* buffer, long count)
{
    return callWithStatus<int (*)(int, void*, long)>(eIbrd, ud, buffer, count);
}

int ibrsc(int ud, int v)
{
    return callWithStatus<int (*)(int, int)>(eIbrsc, ud, v);
}

int ibsic(int ud)
{
    return callWithStatus<int (*)(int)>(eIbsic, ud);
}

int ibwrt(int ud, const void* buffer, long count)
{
    return callWithStatus<int (*)(int, const void*, long)>(eIbwrt, ud, buffer, count);
}

void FindLstn(int board, const Addr4882* addresses, Addr4882* results, int limit)
{
    callVoid<void (*)(int, const Addr4882*, Addr4882*, int)>(eFindLstn, board, addresses, results, limit);
}

void SendIFC(int board)
{
    callVoid<void (*)(int)>(eSendIFC, board);
}

int ThreadIbsta()
{
    return callThreadValue(eThreadIbsta);
}

int ThreadIberr()
{
    return callThreadValue(eThreadIberr);
}

int ThreadIbcnt()
{
    return callThreadValue(eThreadIbcnt);
}

int ibsta()
{
    return statusCopy.load();
}

int iberr()
{
    return errorCopy.load();
}

int ibcnt()
{
    return countCopy.load();
}

long ibcntl()
{
    return longCountCopy.load();
}

CallStatus lastCallStatus()
{
    // Taken first: looking for a missing per-thread function overwrites the published copies.
    const CallStatus published{statusCopy.load(), longCountCopy.load()};
    const int status = ThreadIbsta();
    const int count = ThreadIbcnt();
    // Each field falls back on its own: with ThreadIbsta present but ThreadIbcnt absent, the
    // status is the thread's and the count is the published one.
    return {status == missingThreadValue ? published.status : status,
            count == missingThreadValue ? published.count : count};
}

bool isLoaded()
{
    // Only looks and never loads, so it is false until a first call through the binding has
    // succeeded in loading.
    return libraryHandle.load() != nullptr;
}

} // namespace gui::com::ni488
