#pragma once

// What writes of the settings file that were killed left beside it. QSettings writes the file
// under the lock file "<name>.lock" (a QLockFile, taken over only once its owner is gone): once
// it holds the lock, it makes the file's replacement (a QSaveFile), fills it, and puts it in the
// file's place by a rename. The replacement has no name until then where the system makes files
// without one (Linux with /proc); for that rename, or from the start elsewhere, Qt names it
// "<name>.XXXXXX": six ASCII letters of either case, as a person may name a copy too
// ("<name>.Backup").

#include <QString>

namespace gui::controller {

// Named as Qt names a replacement of the file `name`: "<name>." and six ASCII letters.
bool isReplacementName(const QString& entry, const QString& name);

// Removes, while no write of the file can be under way, lock files nobody holds, and what a write
// killed under such a lock can only have made: of the files named as Qt names a replacement, the
// first made after the lock was taken, in the moments after, written after it was made (not a
// copy that kept its original's times), holding bytes of its own (not a copy of the file), while
// the file itself is as the write found it. Everything else stays, whatever its name: what the
// program cannot know it wrote is not its own to remove. Each removal is logged.
void removeLeftoversOfKilledWrites(const QString& fileName);

} // namespace gui::controller
