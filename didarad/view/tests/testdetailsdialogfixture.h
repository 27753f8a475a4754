#pragma once

// The test information dialog as the main window opens it: the program's forms from the build's
// dialogs folder, the handler, a record shown, the dialog on screen.

#include "didarad/hal/src/shunttype.h"
#include "didarad/model/src/testdetails.h"
#include "didarad/model/tests/modelcheck.h"
#include "didarad/view/src/testdetailsdialoghandler.h"
#include "gui/uitools/tests/testdoor.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/uitools/src/formloader.h"
#include "gui/view/widget/src/formproxy.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace testsupport {

inline QString dialogsDir()
{
    return gui::controller::GuiApplication::instance()->pathInApplicationDir(QStringLiteral("dialogs"));
}

// A complete record as a laboratory fills it in: sampling by IEC 62301:2011 in Europe, a shunt of
// the maker, texts with line breaks and umlauts.
inline didarad::model::TestDetails realisticDetails()
{
    didarad::model::TestDetails d;
    testsupport::setTexts(d, {
        {"reportReference", QStringLiteral("PR-2024-0117")},
        {"brand", QStringLiteral("Kühlwerk")},
        {"model", QStringLiteral("KW 300 A++")},
        {"type", QStringLiteral("Fridge-freezer")},
        {"serialNumber", QStringLiteral("SN 4711-0815")},
        {"productDescription", QStringLiteral("Fridge-freezer, 300 l\nfree-standing, energy class E")},
        {"manufacturerDetails", QStringLiteral("Kühlwerk GmbH\nIndustriestraße 7\n12345 Musterstadt")},
        {"sourceForProductModes", QStringLiteral("User manual, section 4.2")},
        {"name", QStringLiteral("Standby")},
        {"configurationDescription", QStringLiteral("Door closed, display off\nWi-Fi module disabled")},
        {"labName", QStringLiteral("Prüflabor Nord")},
        {"labAddress", QStringLiteral("Hafenweg 3\n20457 Hamburg")},
        {"labSite", QStringLiteral("Hall B, bench 4")},
        {"testOfficers", QStringLiteral("J. Meyer\nA. Öztürk")},
        {"measurementSetup", QStringLiteral("Power analyzer, 4-wire connection\nAC source 230 V / 50 Hz")},
        {"powermeterCalibrationDueDate", QStringLiteral("2025-06-30")},
        {"shuntManufacturer", QStringLiteral("QVN")},
        {"shuntSerialNumber", QStringLiteral("SH-77")},
        {"shuntCalibrationDueDate", QStringLiteral("2026-01-31")},
    });
    d.date = QDate(2024, 3, 12);
    auto& equipment = d.instrumentationDetails.testEquipmentDetails;
    equipment.powermeterIdn = gui::common::ScpiIdn("QVN,TarvoP7,12345,1.08");
    equipment.shunt = QVariant(int(didarad::hal::KS010P));
    equipment.applicationInfo = gui::common::ApplicationInfo(QStringLiteral("QVN"), QStringLiteral("Didarad"), 1, 8);
    auto& p = d.testParameters;
    p.measurementStandard = didarad::common::Iec62301_2011;
    p.measurementMethod = didarad::common::SamplingMethod;
    p.regulationLimit = didarad::common::EuP2013;
    p.productMode = didarad::common::NonCyclicMode;
    p.maximumMeasurementDurationInMs = 10800000;
    p.cycleDurationForCyclicModeInMs = 1;
    p.warmUpDurationInMs = 900000;
    p.ambientTemperature = 23.5f;
    p.airspeed = 0.1f;
    p.powerSupplyDetails.setRegion(didarad::model::Europe, 0.0f, 0.0f);
    return d;
}

class TestDetailsDialogFixture
{
public:
    TestDetailsDialogFixture()
        : dialog(gui::uitools::loadDialog(dialogsDir() + QStringLiteral("/testdetailsdialog.ui"))),
          handler(dialog.get(), dialogsDir(), door)
    {
    }

    // Shown after it was filled, as the main window does.
    void open(const didarad::model::TestDetails& details)
    {
        handler.setTestDetails(details);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }

    template <typename T>
    T* widget(const QString& name) const
    {
        return gui::view::FormProxy(dialog.get()).widget<T>(name);
    }

    QTabWidget* tabs() const { return widget<QTabWidget>(QStringLiteral("testDetailsTabs")); }

    QPushButton* button(QDialogButtonBox::StandardButton which) const
    {
        return dialog->findChild<QDialogButtonBox*>()->button(which);
    }

    // What an operator's choice of an item does; false when the box has no such item.
    bool activate(const QString& box, const QString& item) const
    {
        auto* combo = widget<QComboBox>(box);
        const int index = combo->findText(item);
        if (index < 0)
            return false;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        return true;
    }

    std::unique_ptr<QDialog> dialog;
    // Declared before the handler, which uses it to its end.
    TestDoor door;
    didarad::view::TestDetailsDialogHandler handler;
};

} // namespace testsupport
