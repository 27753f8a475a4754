#pragma once

// What the end of a session (a logout, a shutdown) left for the next start to name: changed test
// information kept in a copy of its recording, or not kept at all, and tests it stopped. One
// settings key per item, each written in one step: copies of the program ended together each add
// their own, and a start removes only the items it named.

#include <QList>
#include <QString>

namespace didarad::lastsession {

enum class Kind {
    TestStopped,
    TestInformationKept,
    // No folder could be written.
    TestInformationNotKept,
    // Too long to be recorded.
    TestInformationTooLong,
};

struct Item
{
    Kind kind = Kind::TestStopped;
    // The kept copy for TestInformationKept, else the recording.
    QString file;
    // The recording the test information belongs to; empty where a former version did not say.
    QString recording;
    QString key;
};

// False, after a log line, when the settings file cannot be written: the next start cannot name it.
bool note(Kind kind, const QString& file, const QString& recording);
// Once a start, before the items are read: a former version's list of kept files becomes an item
// for each, and goes.
void adoptFormerList();
// The items as the settings file holds them now.
QList<Item> items();
// They have been named.
void forget(const QList<Item>& named);

} // namespace didarad::lastsession
