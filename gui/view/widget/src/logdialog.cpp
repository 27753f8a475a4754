/*
 * Shows the log messages in a list that stays at its newest row, and saves the log to a file the
 * user picks. What is saved is the file at Logger::logFilePath(), not the rows of the model.
 * saveFile() takes the target through the file dialog, adds a missing suffix, asks again if that
 * made it a different, existing file, and only then copies. The file dialog and the message boxes
 * all go through the door passed to the constructor, which must outlive the dialog.
 */
#include "gui/view/widget/src/logdialog.h"

#include "gui/common/src/atomicfile.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/view/model/src/logmodel.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTimer>
#include <unistd.h>

namespace gui::view {

namespace {

// Copies the file whole; the target is replaced only once the copy is complete.
bool replaceWithCopy(const QString& source, const QString& target)
{
    // The failures inside the callback leave replaceFile() as base::ErrorMessage and become false
    // here; an exception of another type passes on to the caller.
    try {
        gui::common::replaceFile(
            target,
            [&source](const QString& temporary) {
                QFile in(source);
                QFile out(temporary);
                if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
                    THROW_ERROR("copy not opened");
                // Copying in pieces keeps memory use constant however long the log is. A file of
                // 150,000 bytes takes reads of 65,536, 65,536 and 18,928, and a fourth that
                // returns 0 and ends the loop.
                char buffer[65536];
                for (;;) {
                    const qint64 count = in.read(buffer, sizeof buffer);
                    if (count < 0)
                        THROW_ERROR("copy not read");
                    if (count == 0)
                        break;
                    // A short write counts as a failure too, since the rest of the piece would be
                    // missing from the copy.
                    if (out.write(buffer, count) != count)
                        THROW_ERROR("copy not written");
                }
                // flush() hands Qt's buffer to the system and fsync() brings it to the disk, so
                // the order matters. A full disk may show only here, and must do so before the
                // temporary file takes the target's place.
                if (!out.flush() || ::fsync(out.handle()) != 0)
                    THROW_ERROR("copy not written");
            },
            QStringLiteral("copy not opened"));
    } catch (const base::ErrorMessage&) {
        return false;
    }
    return true;
}

// A list that follows its newest row. QListView lays out every row again for each insertion and
// for each scroll to the end; at hundreds of lines a second that grows with the whole log, so
// both happen at most once per interval, for all rows inserted meanwhile.
class FollowingListView : public QListView
{
public:
    explicit FollowingListView(QWidget* parent)
        : QListView(parent)
    {
        // Lets the view take one row's size for all, so a layout need not measure each line.
        setUniformItemSizes(true);
        followTimer.setSingleShot(true);
        followTimer.setInterval(50);
        // Hands the collected rows to the base class as one insertion, then scrolls. The scroll
        // stands outside the condition because showEvent() starts the timer with no rows pending.
        connect(&followTimer, &QTimer::timeout, this, [this] {
            if (pendingFirst >= 0)
                QListView::rowsInserted(rootIndex(), pendingFirst, pendingLast);
            // -1 means nothing is pending; from here on dataChanged() passes changes of these rows
            // on again.
            pendingFirst = -1;
            scrollToBottom();
        });
    }

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override
    {
        // Only rows directly under the root are collected; the pending range has no room for
        // another parent.
        if (parent != rootIndex()) {
            QListView::rowsInserted(parent, start, end);
            return;
        }
        // Rows 10 to 10 and then 11 to 12 within one interval become a single insertion of 10 to
        // 12. Keeping the first start and the last end gives the right range only for rows added
        // at the end.
        if (pendingFirst < 0)
            pendingFirst = start;
        pendingLast = end;
        // Not restarted: a steady stream of lines must not keep postponing the display.
        if (!followTimer.isActive())
            followTimer.start();
    }

    // A row that is not laid out yet is drawn by the coming layout; passing its change on would
    // cost a repaint of the list per line.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override
    {
        // A change that begins above the pending rows is passed on whole, as it also touches rows
        // already laid out.
        if (pendingFirst >= 0 && topLeft.parent() == rootIndex() && topLeft.row() >= pendingFirst)
            return;
        QListView::dataChanged(topLeft, bottomRight, roles);
    }

    void showEvent(QShowEvent* event) override
    {
        QListView::showEvent(event);
        // Scrolls to the end one interval after the list is shown, even if no line arrives.
        followTimer.start();
    }

private:
    QTimer followTimer;
    int pendingFirst = -1;
    int pendingLast = -1;
};

// A name the user typed without the suffix was not the one the file dialog asked about.
bool mayWrite(gui::uitools::IDialogDoor& door, QWidget* parent, const QString& target, bool suffixAdded)
{
    // Without an added suffix the target is exactly the name chosen in the file dialog, which has
    // asked already. "trace" turned into "trace.log" is a name it never checked.
    if (!suffixAdded || !QFileInfo::exists(target))
        return true;
    // No is the default button, and only an explicit Yes lets the file be replaced.
    return gui::uitools::showBox(door, parent, QMessageBox::Question, LogDialog::tr("Replace file"),
                                 LogDialog::tr("The file '%1' already exists. Do you want to replace it?").arg(target),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace

QString proposedLogFileName(const QString& directory, const QDateTime& time)
{
    QString dir = directory;
    if (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    // An empty directory, as when no documents folder is known, becomes the current one; otherwise
    // the name would land in the root directory.
    if (dir.isEmpty())
        dir = QStringLiteral(".");
    // Both values go in with one arg() call, so a "%2" in the application's name is not taken for
    // the place of the time. The time has no colons, which some file systems refuse, and two
    // proposals within a minute are the same.
    const QString name = QStringLiteral("log_%1_%2.log")
                             .arg(QCoreApplication::applicationName(), time.toString(QStringLiteral("yyyy-MM-dd_hh-mm")));
    return QStringLiteral("%1/%2").arg(dir, name);
}

LogDialog::LogDialog(QWidget* parent, gui::uitools::IDialogDoor& door)
    : QDialog(parent), m_door(door)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LogDialog"));
    resize(1000, 300);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    auto* view = new FollowingListView(this);
    view->setObjectName(QStringLiteral("logView"));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(view);

    auto* buttons = new QVBoxLayout;
    buttons->setObjectName(QStringLiteral("verticalLayout"));
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* sendToButton = new QPushButton(this);
    sendToButton->setObjectName(QStringLiteral("sendToButton"));
    sendToButton->setEnabled(false);
    row->addWidget(sendToButton);
    auto* saveButton = new QPushButton(this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    row->addWidget(saveButton);
    auto* closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(closeButton);
    buttons->addLayout(row);
    outer->addLayout(buttons);

    // These texts are looked up under the plain context "LogDialog", whereas tr() takes its
    // context from the class. Switching between the two needs the translations moved as well.
    setWindowTitle(QCoreApplication::translate("LogDialog", "Log messages"));
    sendToButton->setText(QCoreApplication::translate("LogDialog", "send to QVN"));
    saveButton->setText(QCoreApplication::translate("LogDialog", "save to file"));
    closeButton->setText(QCoreApplication::translate("LogDialog", "Close"));

    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Connects only slots named after the pattern on_object_signal, by object name. sendTo() and
    // saveFile() do not follow it and are connected by hand below.
    QMetaObject::connectSlotsByName(this);

    // setModel() takes no ownership; the dialog as parent deletes the model.
    view->setModel(new LogModel(this));

    connect(sendToButton, &QPushButton::clicked, this, &LogDialog::sendTo);
    connect(saveButton, &QPushButton::clicked, this, &LogDialog::saveFile);
    // The key sequence goes through tr(), so a translation can change the shortcut.
    auto* save = new QShortcut(QKeySequence(tr("Ctrl+S")), this);
    connect(save, &QShortcut::activated, this, &LogDialog::saveFile);
    auto* send = new QShortcut(QKeySequence(tr("Ctrl+C")), this);
    connect(send, &QShortcut::activated, this, &LogDialog::sendTo);
}

void LogDialog::sendTo()
{
}

void LogDialog::saveFile()
{
    const QFileInfo source(gui::common::Logger::logFilePath());
    const QString proposed = proposedLogFileName(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDateTime::currentDateTime());
    QString target = gui::uitools::chooseFile(m_door, this, gui::uitools::FileDialog::Save, tr("Select/input file to save to"),
                                              proposed, tr("log file (*.log)"));
    // An empty name means the user cancelled, so nothing is written or reported.
    if (target.isEmpty())
        return;
    // The comparison is case-sensitive: "a.log" stays as it is, but "a.LOG" becomes "a.LOG.log".
    const bool suffixAdded = !target.endsWith(QStringLiteral(".log"));
    if (suffixAdded)
        target += QStringLiteral(".log");
    // Asked after the suffix is added, because the question must be about the file that will
    // really be written.
    if (!mayWrite(m_door, this, target, suffixAdded))
        return;
    // The file dialog has asked before an existing file is chosen, so it is replaced.
    if (!replaceWithCopy(source.absoluteFilePath(), target))
        gui::uitools::showBox(m_door, this, QMessageBox::Critical, tr("Error saving file"),
                              tr("Could not copy '%1' to file '%2'.").arg(source.absoluteFilePath(), target) + QLatin1Char('\n')
                                  + tr("Please choose a folder you may write to and a disk that is not full."));
}

} // namespace gui::view
