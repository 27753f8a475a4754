#pragma once

#include "gui/com/src/comthread.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>
#include <utility>

// Every signal of a worker as one readable event list, in emission order. Lives in the test's
// thread, so a worker in a thread of its own reaches it queued, as it reaches its real owner.
class Recorder : public QObject
{
public:
    explicit Recorder(gui::com::ComObject* worker)
    {
        using gui::com::ComObject;
        connect(worker, &ComObject::finishedConnectionAttempt, this, [this] { events << "attempt"; });
        connect(worker, &ComObject::lineComplete, this, [this](uint16_t id, const QByteArray& line) {
            events << QStringLiteral("line %1 %2").arg(id).arg(QString::fromLatin1(line));
            data << line;
        });
        connect(worker, &ComObject::blockComplete, this, [this](uint16_t id, const QByteArray& block) {
            events << QStringLiteral("block %1 %2").arg(id).arg(QString::fromLatin1(block));
            data << block;
        });
        connect(worker, &ComObject::blockLineComplete, this,
                [this](uint16_t id) { events << QStringLiteral("end %1").arg(id); });
        connect(worker, &ComObject::fatalError, this, [this] { events << "fatal"; });
        connect(worker, &ComObject::stopped, this, [this] { events << "stopped"; });
        connect(worker, &ComObject::errorOccurred, this, [this](const QString& reason) { errors << reason; });
    }

    QStringList events;
    QStringList errors;   // the reasons reported, in order
    QList<QByteArray> data; // the bytes of every line and block, in order
};

// A worker in a thread of its own, wired as its owner wires it: started() runs it, stopped()
// deletes it. The destructor ends the thread whatever state the test left it in.
struct ThreadedWorker
{
    explicit ThreadedWorker(const gui::com::IConnectionParameters& parameters,
                            gui::com::ComObject::LinkFactory factory = {})
        : worker(new gui::com::ComObject()), guard(worker)
    {
        worker->setConnectionParameters(parameters);
        if (factory)
            worker->setLinkFactory(std::move(factory));
        recorder = std::make_unique<Recorder>(worker);
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, worker, &gui::com::ComObject::run);
        QObject::connect(worker, &gui::com::ComObject::stopped, worker, &QObject::deleteLater);
    }
    ~ThreadedWorker()
    {
        if (guard)
            guard->stop();
        thread.quit();
        thread.wait();
        delete guard.data();
    }

    QThread thread;
    gui::com::ComObject* worker;
    QPointer<gui::com::ComObject> guard;
    std::unique_ptr<Recorder> recorder;
};
