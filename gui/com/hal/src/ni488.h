#pragma once

#include <QString>

// Binding to an NI-488.2 compatible GPIB driver library, loaded at run time. The program runs
// without it; every entry then reports its fallback. The library is looked for under the name
// in the environment variable QVN_GPIB_LIBRARY when that is set, else under the usual names
// ("libgpib.so.0", "libgpib.so", "libni4882.so.1", "libni4882.so"). Loading and resolving are
// thread-safe; once loaded, the library stays for the life of the process.
namespace gui::com::ni488 {

using Addr4882 = unsigned short;

constexpr int ERR = 0x8000;             // error bit of the status word
constexpr Addr4882 NOADDR = 0xffff;     // ends an address list
constexpr int missingThreadValue = static_cast<int>(0xDDDDDEADu);

int ibclr(int ud);
int ibdev(int board, int pad, int sad, int tmo, int eot, int eos);
int ibln(int ud, int pad, int sad, short* listen);
int ibloc(int ud);
int ibonl(int ud, int v);
int ibrd(int ud, void* buffer, long count);
int ibrsc(int ud, int v);
int ibsic(int ud);
int ibwrt(int ud, const void* buffer, long count);
void FindLstn(int board, const Addr4882* addresses, Addr4882* results, int limit);
void SendIFC(int board);
int ThreadIbsta();
int ThreadIberr();
int ThreadIbcnt();

// Process-wide copies of the library's status, rewritten after every call made through the
// binding (by whichever thread called last).
int ibsta();
int iberr();
int ibcnt();
long ibcntl();

// The status word and count of the calling thread's last call: the library's per-thread
// values, or the published copies for what the library cannot give per thread. Parallel
// callers need this; the process-wide copies belong to whichever thread called last.
struct CallStatus
{
    int status;
    long count;
};
CallStatus lastCallStatus();

// True once a library with the status variables has been loaded.
bool isLoaded();

} // namespace gui::com::ni488
