#pragma once

// The settings saved from instruments and not given back to them yet, kept with the program's
// settings: a link that breaks, or a program ended meanwhile, must not make the settings of a
// test an instrument's own. One entry per instrument, under its whole identification, each written
// in one step: copies of the program side by side, each with its own instrument, leave each
// other's entries alone, and a program killed at any moment leaves every entry whole.

#include <QByteArray>
#include <QString>
#include <optional>

namespace didarad::ownsettings {

// The settings key of the instrument's entry, in the group "savedConfiguration/instruments". No
// identification can make a group of it or lose a character: letters, digits, "." and "-" stay,
// every other byte of its UTF-8 becomes "_" and two hexadecimal digits.
QString key(const QString& identification);

// The settings kept for the instrument, as the configuration model read them; nothing when none.
std::optional<QByteArray> owedTo(const QString& identification);
void keep(const QString& identification, const QByteArray& record);
// The instrument has its settings back.
void forget(const QString& identification);

// A former version kept one instrument's settings in two keys: they become that instrument's
// entry, unless it has one, and go.
void adoptFormerEntry();

} // namespace didarad::ownsettings
