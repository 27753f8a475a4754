#pragma once

// What writes of the settings file that were killed left beside it. QSettings writes the file
// under the lock file "<name>.lock" (a QLockFile, taken over only once its owner is gone) into a
// replacement (a QSaveFile), which it puts in the file's place under the name "<name>.XXXXXX"
// (six letters of either case, as a person may name a copy too), renamed over the file; where
// the system makes no files without a name, the replacement has that name from the start.

#include <QString>

namespace gui::controller {

// Named as Qt names a replacement of the file `name`: "<name>." and six ASCII letters.
bool isReplacementName(const QString& entry, const QString& name);

// Removes, while no write of the file can be under way, lock files nobody holds, and what a
// write killed under such a lock made in the moments after it took the lock and named as Qt names
// a replacement. Everything else stays, whatever its name: what the program cannot know it wrote
// is not its own to remove. Each removal is logged.
void removeLeftoversOfKilledWrites(const QString& fileName);

} // namespace gui::controller
