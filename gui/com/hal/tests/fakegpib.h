#pragma once

// A stand-in for an NI-488.2 driver library, loaded by the GPIB binding like the real one.
//
// The bus: boards 0 and 1. Devices open (ibdev) on board 0 only, at primary addresses 0 to 30,
// as descriptor 16 + address; ibdev on board 1 answers -2, elsewhere -1. A listener on board 0
// takes what is written to it: an echoing listener queues "echo:" and the text for reading
// (except "gtl\n"); a listener with an identification queues it and a line feed when it is
// sent "*idn?\n"; a silent one keeps quiet. A read with nothing queued waits 100 ms, the bus
// time-out, and ends with ERR | TIMO. Listeners on board 1 are only reported by FindLstn.
// After every call the status, error and count are published (user_ibsta, user_iberr,
// user_ibcntl) and kept per thread (ThreadIbsta, ThreadIberr, ThreadIbcnt). Built with
// FAKE_WITHOUT_THREAD_COUNT it lacks ThreadIbcnt, like older drivers.
//
// Controls (declared below):
//   fake_reset(address)        one echoing listener at the address on board 0 (an address
//                              outside 1..30: none); SendIFC works on board 0 and fails on
//                              board 1; no forced FindLstn results; queued replies and the
//                              journal emptied. Open devices stay open.
//   fake_addListener(board, address, idn)
//                              one more listener: idn null echoes, "" is silent, any other
//                              text is the identification it answers.
//   fake_failSendIFC(board, fail)
//                              SendIFC on the board sets ERR (fail != 0) or succeeds.
//   fake_forceFindLstn(board, count, entries, size)
//                              FindLstn on the board stores the first `size` entries as given
//                              (e.g. 0x6005, a secondary address in the high byte) and reports
//                              `count` as its count, whatever the limit.
//   fake_overrideThreadCount(value)
//                              ThreadIbcnt reports the value after every ibrd and ibwrt.
//   fake_journal(out, size)    the calls since the reset, "name(arguments);" each (ibrd is
//                              left out); address lists are written as runs, "1..30".
// Environment, read at each use:
//   QVN_FAKE_GPIB_SIMULATOR=ADDRESS:NAME
//                              a listener at ADDRESS on board 0 that is the instrument
//                              simulator listening on the local socket NAME (a path, or a name
//                              in $TMPDIR or /tmp): ibdev connects to it (and fails with ERR
//                              when it cannot), writes and reads go to it, a device clear drops
//                              what it has sent, ibonl(descriptor, 0) closes the connection.
#include <QString>

extern "C" {
void fake_reset(int listener);
void fake_addListener(int board, int address, const char* idn);
void fake_failSendIFC(int board, int fail);
void fake_forceFindLstn(int board, int count, const unsigned short* entries, int size);
void fake_overrideThreadCount(int value);
void fake_journal(char* out, int size);
}

// The driver's journal as text.
inline QString fakeGpibJournal()
{
    char text[8192];
    fake_journal(text, sizeof text);
    return QString::fromLatin1(text);
}
