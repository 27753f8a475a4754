// The test GPIB driver; what it does and how tests steer it: fakegpib.h.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// C linkage keeps the names unmangled for a lookup by name, and the attribute exports them even
// when the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Status bits, joined with |: a read that times out ends with ERR | TIMO, which is 0xC000.
constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int EDVR = 0;
constexpr int ENOL = 2;
constexpr int EABO = 6;
// Keeps device descriptors apart from the board numbers 0 and 1, which calls such as ibln take in
// the same argument.
constexpr int firstDescriptor = 16;
constexpr int boardCount = 2;
constexpr auto busTimeout = std::chrono::milliseconds(100);

enum class Answer { Echo, Identity, Silent };

struct Listener
{
    Answer answer = Answer::Echo;
    std::string idn;
};

// The count and the entries are independent, so a test can report more listeners than it stores.
struct ForcedFind
{
    bool active = false;
    int count = 0;
    std::string entries; // 16-bit entries, two bytes each
};

// An open device. With a socket its data goes to the simulator; without one, replies queue in
// pending until ibrd takes them.
struct Device
{
    int address = 0;
    std::string pending;
    int socket = -1; // the simulator connection of a forwarded listener
};

// Guards the state below and the published user_ variables; the thread_local values need no lock.
std::mutex mutex;
std::string journal;
std::map<int, Listener> listeners[boardCount];
// The same state that fake_reset() restores.
bool sendIfcFails[boardCount] = {false, true};
ForcedFind forcedFind[boardCount];
std::map<int, Device> devices; // by descriptor
int threadCountOverride = 0;
bool overrideCount = false;

thread_local int threadStatus = 0;
thread_local int threadError = 0;
thread_local int threadCount = 0;

// Called with the lock held. The entry is stored raw, so a line feed in written data appears as
// such in the journal.
void note(const std::string& entry)
{
    journal += entry;
    journal += ';';
}
} // namespace

extern "C" {
// Shared by all threads: after concurrent calls only the per-thread values tell a caller about its
// own call.
__attribute__((visibility("default"))) int user_ibsta = 0;
__attribute__((visibility("default"))) int user_iberr = 0;
__attribute__((visibility("default"))) long user_ibcntl = 0;
}

namespace {

// Called with the lock held at the end of each driver call, since it writes the shared and the
// per-thread result together.
void finish(int status, int error, long count)
{
    user_ibsta = status;
    user_iberr = error;
    user_ibcntl = count;
    threadStatus = status;
    threadError = error;
    threadCount = static_cast<int>(count);
}

// Called with the lock held. The forwarded address and the simulator's socket path, when set.
bool forwarded(int* address, std::string* path)
{
    const char* setting = std::getenv("QVN_FAKE_GPIB_SIMULATOR");
    if (!setting)
        return false;
    const std::string text(setting);
    // Split at the first colon, so the name may hold more of them. "7:sim" gives address 7 and
    // "/tmp/sim" when TMPDIR is unset or empty.
    const size_t colon = text.find(':');
    // A setting without a colon or without a name counts as none. This also ensures that name[0]
    // below is a real character.
    if (colon == std::string::npos || colon + 1 >= text.size())
        return false;
    *address = std::atoi(text.substr(0, colon).c_str());
    const std::string name = text.substr(colon + 1);
    if (name[0] == '/') {
        *path = name;
    } else {
        const char* folder = std::getenv("TMPDIR");
        *path = std::string(folder && *folder ? folder : "/tmp") + "/" + name;
    }
    return true;
}

// The forwarded address counts as a listener on board 0 even when no test has added it.
bool isListener(int board, int address)
{
    if (board < 0 || board >= boardCount)
        return false;
    int forwardedAddress;
    std::string path;
    if (board == 0 && forwarded(&forwardedAddress, &path) && forwardedAddress == address)
        return true;
    return listeners[board].count(address) > 0;
}

// Gives a connected descriptor that the caller must close, or -1.
int connectTo(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the field would leave no room for the terminating null.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Invalidates the iterator. The socket is closed first because the entry holds its only record.
void closeDevice(std::map<int, Device>::iterator device)
{
    if (device->second.socket >= 0)
        ::close(device->second.socket);
    devices.erase(device);
}

// "1..30" for a run of consecutive addresses, runs separated by spaces.
std::string addressList(const unsigned short* addresses)
{
    std::string text;
    // The array must end with 0xffff. For 1, 2, 3, 7 the first pass moves last from 0 to 2 and
    // writes "1..3", the next starts at index 3 and adds " 7".
    for (int i = 0; addresses[i] != 0xffff;) {
        int last = i;
        while (addresses[last + 1] != 0xffff && addresses[last + 1] == addresses[last] + 1)
            ++last;
        if (!text.empty())
            text += ' ';
        text += std::to_string(addresses[i]);
        if (last > i)
            text += ".." + std::to_string(addresses[last]);
        i = last + 1;
    }
    return text;
}

} // namespace

FAKE_EXPORT void fake_reset(int listener)
{
    std::lock_guard<std::mutex> lock(mutex);
    journal.clear();
    for (auto& board : listeners)
        board.clear();
    if (listener >= 1 && listener <= 30)
        listeners[0][listener] = Listener();
    sendIfcFails[0] = false;
    sendIfcFails[1] = true;
    for (auto& forced : forcedFind)
        forced = ForcedFind();
    // Only the queued replies go; the entries and their sockets stay, so a descriptor from before
    // the reset still works.
    for (auto& device : devices)
        device.second.pending.clear();
    overrideCount = false;
}

FAKE_EXPORT void fake_addListener(int board, int address, const char* idn)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (board < 0 || board >= boardCount)
        return;
    Listener listener;
    if (idn) {
        listener.idn = idn;
        listener.answer = listener.idn.empty() ? Answer::Silent : Answer::Identity;
    }
    // Replaces a listener already at this address.
    listeners[board][address] = listener;
}

FAKE_EXPORT void fake_failSendIFC(int board, int fail)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (board >= 0 && board < boardCount)
        sendIfcFails[board] = fail != 0;
}

FAKE_EXPORT void fake_forceFindLstn(int board, int count, const unsigned short* entries, int size)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (board < 0 || board >= boardCount)
        return;
    ForcedFind& forced = forcedFind[board];
    forced.active = true;
    forced.count = count;
    // Copied, so the caller's array may go away afterwards. Two entries make 4 bytes; a negative
    // size stores none.
    forced.entries.assign(reinterpret_cast<const char*>(entries), size_t(std::max(size, 0)) * sizeof *entries);
}

FAKE_EXPORT void fake_journal(char* out, int size)
{
    std::lock_guard<std::mutex> lock(mutex);
    // strncpy adds no null when the text fills the space, so the last byte is set by hand. A
    // longer journal is cut; size must be at least 1.
    std::strncpy(out, journal.c_str(), size_t(size) - 1);
    out[size - 1] = '\0';
}

FAKE_EXPORT void fake_overrideThreadCount(int value)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Holds until fake_reset(), for every thread that writes or reads.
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
    // Address 7 becomes descriptor 23. Opening an address again gives the same descriptor and
    // shares its entry, including queued replies.
    const int descriptor = firstDescriptor + pad;
    Device& device = devices[descriptor];
    device.address = pad;
    int forwardedAddress;
    std::string path;
    // A device that already has a connection keeps it; a second one would lose the first
    // descriptor.
    if (device.socket < 0 && forwarded(&forwardedAddress, &path) && forwardedAddress == pad) {
        device.socket = connectTo(path);
        if (device.socket < 0) {
            // Takes back the entry made above, so a failed open leaves no usable descriptor.
            devices.erase(descriptor);
            finish(ERR, EDVR, 0);
            return -1;
        }
    }
    finish(0, 0, 0);
    return descriptor;
}

// Only journalled: any descriptor is accepted and the call succeeds. The same goes for ibsic and
// ibloc.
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

// Answers for board 0 only; with a device descriptor as ud the result is 0.
FAKE_EXPORT int ibln(int ud, int pad, int sad, short* listen)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("ibln(" + std::to_string(ud) + "," + std::to_string(pad) + "," + std::to_string(sad) + ")");
    *listen = (ud == 0 && isListener(0, pad)) ? 1 : 0;
    finish(0, 0, 0);
    return 0;
}

FAKE_EXPORT int ibclr(int ud)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("ibclr(" + std::to_string(ud) + ")");
    const auto device = devices.find(ud);
    if (device != devices.end()) {
        device->second.pending.clear();
        char scratch[4096];
        // Reads without blocking and throws the data away until nothing is waiting. An unknown
        // descriptor skips this and still succeeds.
        if (device->second.socket >= 0)
            while (::recv(device->second.socket, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
            }
    }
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
    const auto device = devices.find(ud);
    // A non-zero v leaves the device open.
    if (device != devices.end() && v == 0)
        closeDevice(device);
    finish(0, 0, 0);
    return 0;
}

FAKE_EXPORT int ibwrt(int ud, const void* buffer, long count)
{
    // A unique_lock, because the lock is given up while the data goes to the simulator.
    std::unique_lock<std::mutex> lock(mutex);
    const std::string data(static_cast<const char*>(buffer), size_t(count));
    note("ibwrt(" + std::to_string(ud) + "," + data + ")");
    const auto device = devices.find(ud);
    if (device == devices.end()) {
        finish(ERR, EDVR, 0);
        return ERR;
    }
    // Checked at every write, since a reset can remove the listener while its device stays open.
    if (!isListener(0, device->second.address)) {
        finish(ERR, ENOL, 0);
        return ERR;
    }
    long written = count;
    if (const int socket = device->second.socket; socket >= 0) {
        // The send may block, and other threads must be able to use the driver meanwhile. It works
        // on the local copy of the data.
        lock.unlock();
        written = 0;
        while (written < count) {
            // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that would end
            // the process. The loop goes on after a partial send.
            const ssize_t n = ::send(socket, data.data() + written, size_t(count - written), MSG_NOSIGNAL);
            if (n <= 0 && errno != EINTR)
                break;
            // An interrupted send gives -1, which must not lower the count.
            written += std::max<ssize_t>(n, 0);
        }
        lock.lock();
    } else {
        const Listener& listener = listeners[0][device->second.address];
        // Replies are appended, so two writes before a read queue both. The go-to-local text is
        // left out so that it leaves no reply behind.
        if (listener.answer == Answer::Echo && data != "gtl\n")
            device->second.pending += "echo:" + data;
        else if (listener.answer == Answer::Identity && data == "*idn?\n")
            device->second.pending += listener.idn + "\n";
    }
    // If 4 of 10 bytes went out, the call ends with ERR, EABO and a count of 4.
    const int status = written == count ? END : ERR;
    finish(status, written == count ? 0 : EABO, written);
    // Must follow finish(), which has just stored the true count. Only the per-thread count is
    // replaced; user_ibcntl keeps the true one.
    if (overrideCount)
        threadCount = threadCountOverride;
    return status;
}

FAKE_EXPORT int ibrd(int ud, void* buffer, long count)
{
    std::unique_lock<std::mutex> lock(mutex);
    const auto device = devices.find(ud);
    if (device == devices.end()) {
        // Looks like a time-out to the caller but comes at once, without the wait.
        finish(ERR | TIMO, EABO, 0);
        return ERR | TIMO;
    }
    long n = 0;
    if (const int socket = device->second.socket; socket >= 0) {
        lock.unlock();
        pollfd ready{socket, POLLIN, 0};
        // Waits without the lock. A closed connection (0) and a failed recv (-1) both become 0 and
        // end as a time-out below.
        if (::poll(&ready, 1, int(busTimeout.count())) > 0)
            n = std::max<long>(::recv(socket, buffer, size_t(count), 0), 0);
        lock.lock();
    } else if (device->second.pending.empty()) {
        lock.unlock();
        // Takes as long as a real bus time-out, with the lock free for other threads.
        std::this_thread::sleep_for(busTimeout);
        lock.lock();
    } else {
        std::string& pending = device->second.pending;
        // With "echo:abcd" queued and count 4 this gives "echo" and keeps the other 5 bytes for
        // the next read.
        n = long(std::min(size_t(count), pending.size()));
        std::memcpy(buffer, pending.data(), size_t(n));
        pending.erase(0, size_t(n));
    }
    if (n == 0) {
        // The bus time-out: nothing came.
        finish(ERR | TIMO, EABO, 0);
        return ERR | TIMO;
    }
    // n is at least 1 here, so the index is valid. A reply cut before its line feed gives status
    // 0, and the read that gets the line feed gives END.
    const int status = static_cast<const char*>(buffer)[n - 1] == '\n' ? END : 0;
    finish(status, 0, n);
    if (overrideCount)
        threadCount = threadCountOverride;
    return status;
}

FAKE_EXPORT void SendIFC(int board)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("SendIFC(" + std::to_string(board) + ")");
    // The range is tested first, so an unknown board never indexes the array and simply fails.
    const bool works = board >= 0 && board < boardCount && !sendIfcFails[board];
    finish(works ? 0 : ERR, works ? 0 : EDVR, 0);
}

FAKE_EXPORT void FindLstn(int board, const unsigned short* addresses, unsigned short* results, int limit)
{
    std::lock_guard<std::mutex> lock(mutex);
    note("FindLstn(" + std::to_string(board) + "," + addressList(addresses) + "," + std::to_string(limit) + ")");
    if (board < 0 || board >= boardCount) {
        finish(ERR, EDVR, 0);
        return;
    }
    if (forcedFind[board].active) {
        const ForcedFind& forced = forcedFind[board];
        // Copies no more than was stored and no more than the limit allows, at two bytes an entry;
        // the count reported next is not adjusted to that.
        std::memcpy(results, forced.entries.data(), std::min(forced.entries.size(), size_t(std::max(limit, 0)) * 2));
        finish(0, 0, forced.count);
        return;
    }
    int found = 0;
    // Stops at the end mark or when results is full, so the count is never above a limit of 0 or
    // more.
    for (int i = 0; addresses[i] != 0xffff && found < limit; ++i)
        if (isListener(board, addresses[i]))
            results[found++] = addresses[i];
    finish(0, 0, found);
}

// Needs no lock: the value belongs to the calling thread. The same holds for the error and the
// count.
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
