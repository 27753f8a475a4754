#pragma once

#include "gui/searchcom/src/iinterfacedetector.h"

namespace gui::com {
class ConnectionParametersGPIB;
}

namespace gui::searchcom {

// The listeners on the GPIB boards 0 and 1, each probed with its own parameters. A board
// without a driver, or whose driver fails, contributes none.
class GPIBInterfaceDetector : public IInterfaceDetector
{
    Q_OBJECT

public:
    GPIBInterfaceDetector();

    QList<gui::com::PConnectionParameters> enumerateInterfaces() override;
    // The interface itself, one set.
    QList<gui::com::PConnectionParameters> makeParameterSets(gui::com::PConnectionParameters interface) override;

    // The listeners at primary addresses 1 to 30 on the board, in the order the driver reports
    // them, each once; the board is taken offline afterwards.
    static QList<gui::com::PConnectionParameters> findListeners(const gui::com::ConnectionParametersGPIB& board);
};

} // namespace gui::searchcom
