#pragma once

#include "gui/searchcom/src/search.h"

#include <QSignalSpy>

// A search of the real interface kinds with its signals recorded.
struct RecordedSearch
{
    gui::searchcom::Search search;
    QSignalSpy found{&search, &gui::searchcom::Search::deviceFound};
    QSignalSpy finishedInterfaces{&search, &gui::searchcom::Search::interfacesFinished};
    QSignalSpy finished{&search, &gui::searchcom::Search::searchFinished};

    // Starts the search; true when it ended in time.
    bool run(int timeoutMs)
    {
        search.start();
        return finished.wait(timeoutMs);
    }
    gui::com::ConnectableDevice device(int index) const
    {
        return found.at(index).first().value<gui::com::ConnectableDevice>();
    }
};
