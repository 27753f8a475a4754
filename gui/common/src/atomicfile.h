#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace gui::common {

class HeldTemporary;

// A replacement of `target` written over more than one call, as work done a slice at a time
// writes it: the temporary file of replaceFile is made at once, written through
// temporaryPath(), and put in the target's place by commit(); a replacement that goes without
// commit() removes it, and the target stays as it was.
class FileReplacement
{
public:
    // Removes the stale temporary files of `target`, then makes its own; throws
    // "<failure>: <reason>" when it cannot.
    FileReplacement(const QString& target, const QString& failure);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const QString& temporaryPath() const;
    // The temporary file, written and made durable, takes the target's place in one step with
    // the target's permissions; throws as replaceFile does.
    void commit();

private:
    QString m_target;
    QString m_real;
    std::unique_ptr<HeldTemporary> m_temporary;
    bool m_committed = false;
};

// Replaces `target` by a file that `write` makes complete at the temporary path it is given:
// ".<target's name>.<16 hex digits>.tmp" in the target's folder. The file is renamed over the
// target in one step, so the target is either as before or the new file, never half written;
// `write` makes it durable first. A symbolic link as the target is followed, the link stays.
//
// Temporary files that earlier replacements of the same target left behind when they were
// killed are removed first. The temporary file exists (empty) when `write` runs and is removed
// when anything fails; errors of `write` propagate. Creating it throws "<failure>: <reason>",
// the rename "error renaming temporary file to '%1': <reason>".
void replaceFile(const QString& target, const std::function<void(const QString& temporaryPath)>& write,
                 const QString& failure);

// Removes the temporary files of replacements of `target` that no running replacement holds,
// and nothing else. Quiet: what cannot be removed stays.
void removeStaleTemporaries(const QString& target);

// Removes the temporary files that replacements of this process are writing now, for a program
// that ends at once: what it ends does not stay behind half written. Safe in a signal handler;
// the replacements fail if they go on.
void removeTemporariesBeingWritten() noexcept;

} // namespace gui::common
