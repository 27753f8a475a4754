#pragma once

// The settings saved from instruments and not given back to them yet, kept with the program's
// settings: a link that breaks, or a program ended meanwhile, must not make the settings of a
// test an instrument's own. One entry per instrument, under its whole identification, each written
// in one step: copies of the program side by side, each with its own instrument, leave each
// other's entries alone, and a program killed at any moment leaves every entry whole. An entry
// carries a checksum of its record: one spoilt since it was written is never taken for settings.

#include <QByteArray>
#include <QString>
#include <optional>

namespace didarad::ownsettings {

// The settings key of the instrument's entry, in the group "savedConfiguration/instruments"
// (mainwindow::settingsKeyFor).
QString key(const QString& identification);

// What the settings keep for an instrument.
struct Entry
{
    bool exists = false;
    // The record as the configuration model read it, when the entry is exactly what the program
    // wrote: its hexadecimal digits whole, and after them the checksum of the record.
    std::optional<QByteArray> record;
    // Else why not, for the log.
    QString damage;
};
Entry entryOf(const QString& identification);
// The record of a whole entry; nothing when there is none or it is damaged.
std::optional<QByteArray> owedTo(const QString& identification);
void keep(const QString& identification, const QByteArray& record);
// The instrument has its settings back.
void forget(const QString& identification);

// Once a start, before any entry is read: the entries of former versions, which wrote no checksum,
// are given theirs. One version kept an entry per instrument in hexadecimal digits alone; the one
// before it kept one instrument's settings in two keys, which become that instrument's entry,
// unless it has one, and go. What is no whole record is left as it is, to be refused.
void adoptFormerEntry();

} // namespace didarad::ownsettings
