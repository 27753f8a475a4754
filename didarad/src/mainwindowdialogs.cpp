// The main window's dialogs: test information, certificate, log, preferences, manual and about.
#include "didarad/src/mainwindow.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/mainwindowsupport.h"
#include "didarad/certificate/src/testcertificate.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/view/src/settingsdialoghandler.h"
#include "didarad/view/src/testdetailsdialoghandler.h"
#include "gui/uitools/src/formloader.h"
#include "gui/view/widget/src/formproxy.h"
#include "gui/view/widget/src/logdialog.h"
#include "gui/view/widget/src/workprogress.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <cmath>
#include <memory>

namespace didarad {

using namespace didarad::mainwindow;
using didarad::certificate::TestCertificate;

namespace {

// Paths relative to the application folder. loadDialogForm() and showFormError() both resolve them
// with pathInApplicationDir(), so the same constant loads a form and names it in an error box.
const QString testDetailsForm = QStringLiteral("dialogs/testdetailsdialog.ui");
const QString settingsForm = QStringLiteral("dialogs/settingsdialog.ui");
const QString aboutForm = QStringLiteral("dialogs/about.ui");

// Both limits are inclusive. The box in makeCertificate() spells out 18 and 28 in its translatable
// text, so a change here needs the same change there.
constexpr double minimumTemperature = 18.0;
constexpr double maximumTemperature = 28.0;
// 0.5 is exact in a float, so an airspeed entered as exactly 0.5 still passes the "greater than"
// check. The box text repeats this number too.
constexpr float maximumAirspeed = 0.5f;

const QChar degreeSign(0x00B0);

// What a test tree is built from, where the two records differ, as the test information
// dialog names it.
QStringList changedTestParameters(const didarad::model::TestParameters& tree, const didarad::model::TestParameters& now)
{
    // NaN never equals itself, so without the second half two records that both hold NaN would be
    // reported as changed. Otherwise the comparison is exact, without tolerance: 230 against 230.1
    // counts as a change.
    const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    QStringList changed;
    // Only what is compared from here on can refuse a certificate as changed. Ambient temperature
    // and airspeed are left out, because makeCertificate() checks their ranges instead.
    if (tree.measurementStandard != now.measurementStandard)
        changed << MainWindow::tr("standard");
    if (tree.measurementMethod != now.measurementMethod)
        changed << MainWindow::tr("method");
    if (tree.regulationLimit != now.regulationLimit)
        changed << MainWindow::tr("power limit");
    if (tree.productMode != now.productMode)
        changed << MainWindow::tr("product mode");
    if (tree.warmUpDurationInMs != now.warmUpDurationInMs)
        changed << MainWindow::tr("warm-up time");
    if (tree.cycleDurationForCyclicModeInMs != now.cycleDurationForCyclicModeInMs)
        changed << MainWindow::tr("cycle duration");
    if (tree.maximumMeasurementDurationInMs != now.maximumMeasurementDurationInMs)
        changed << MainWindow::tr("maximum duration");
    if (!same(tree.powerSupplyDetails.ratedVoltage(), now.powerSupplyDetails.ratedVoltage()))
        changed << MainWindow::tr("rated voltage");
    if (!same(tree.powerSupplyDetails.ratedFrequency(), now.powerSupplyDetails.ratedFrequency()))
        changed << MainWindow::tr("rated frequency");
    return changed;
}

// A box or dialog as the log names it.
QString named(const QDialog& dialog)
{
    // simplified() turns line breaks and runs of spaces into single spaces, so a box text of
    // several lines stays on one line of the log.
    if (const auto* box = qobject_cast<const QMessageBox*>(&dialog))
        return QStringLiteral("the box '%1': %2").arg(box->windowTitle(), box->text().simplified());
    return QStringLiteral("the dialog '%1'").arg(dialog.windowTitle());
}

} // namespace

bool MainWindow::answerable(const QString& what)
{
    if (!m_closingUnattended && !m_closed)
        return true;
    // When both flags are set, the log names the unattended close.
    log(gui::common::Warning, QStringLiteral("%1, not shown: %2")
                                  .arg(m_closingUnattended ? QStringLiteral("closing unattended")
                                                           : QStringLiteral("the window has closed"),
                                       what));
    return false;
}

// Empty means the dialog was never shown, which differs from QDialog::Rejected, an answer. exec()
// runs its own event loop, so the window's state may have changed by the time it returns.
std::optional<int> MainWindow::execDialog(QDialog& dialog)
{
    if (!answerable(named(dialog)))
        return std::nullopt;
    return dialog.exec();
}

// Returns as soon as the dialog is visible, so true says nothing about an answer, and the caller
// must keep the dialog alive after the call.
bool MainWindow::showDialog(QDialog& dialog)
{
    if (!answerable(named(dialog)))
        return false;
    dialog.show();
    return true;
}

QMessageBox::StandardButton MainWindow::showBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    return gui::uitools::showBox(*this, this, icon, title, text, buttons, defaultButton);
}

bool MainWindow::showBox(QMessageBox& box)
{
    // Only whether the box was shown counts here, not how it was answered; the caller reads the
    // answer from its own box.
    return execDialog(box).has_value();
}

QString MainWindow::chooseFile(FileDialog kind, const QString& caption, const QString& proposed, const QString& filter)
{
    return gui::uitools::chooseFile(*this, this, kind, caption, proposed, filter);
}

std::unique_ptr<QDialog> MainWindow::loadDialogForm(const QString& formFileName)
{
    const QString path = application().pathInApplicationDir(formFileName);
    // Not even loaded: nobody would see it.
    if (!answerable(QStringLiteral("the dialog of '%1'").arg(formFileName)))
        return nullptr;
    // Held as a plain widget until its type is known: a form whose top level is no dialog is
    // deleted on the return below.
    std::unique_ptr<QWidget> form(gui::uitools::loadForm(path, QString(), this));
    // No box from here, as the loader has already warned about a form it cannot load.
    if (!form)
        return nullptr;
    if (!qobject_cast<QDialog*>(form.get())) {
        showFormError(formFileName, QStringLiteral("could not load '%1' as dialog").arg(path));
        return nullptr;
    }
    // The cast is valid because the qobject_cast above succeeded. Ownership passes from one
    // pointer to the other in this statement.
    std::unique_ptr<QDialog> dialog(static_cast<QDialog*>(form.release()));
    // setParent() without flags would clear the window flags and embed the dialog in the main
    // window as a child widget. The window is now its parent, but the returned pointer may still
    // delete it first: a destroyed child removes itself from its parent.
    dialog->setParent(this, dialog->windowFlags());
    dialog->setWindowIcon(windowIcon());
    return dialog;
}

void MainWindow::showFormError(const QString& formFileName, const QString& reason)
{
    const QString path = application().pathInApplicationDir(formFileName);
    // The reason goes to the log only; the operator sees the path, the advice and the log hint.
    log(gui::common::Error, QStringLiteral("the form '%1' cannot be used: %2").arg(path, reason));
    showBox(QMessageBox::Critical, tr("Dialog cannot be shown"),
            tr("The form '%1' cannot be used. Please install the program again.").arg(path) + QLatin1Char('\n')
                + logHint());
}

void MainWindow::enterTestInformation(QString tabName)
{
    const std::unique_ptr<QDialog> dialog(loadDialogForm(testDetailsForm));
    if (!dialog)
        return;
    // The dialog works on this copy. If it is cancelled, not shown, or reading it back throws
    // halfway, m_testDetails stays as it was.
    didarad::model::TestDetails details = m_testDetails;
    try {
        // Declared inside the try and after the dialog, so the handler is destroyed before the
        // dialog it works on, also when an exception leaves the block.
        didarad::view::TestDetailsDialogHandler handler(dialog.get(), application().pathInApplicationDir(QStringLiteral("dialogs")),
                                                        *this);
        if (!tabName.isEmpty())
            handler.showTab(tabName);
        handler.setTestDetails(details);
        // An empty result compares unequal to Accepted as well, so a dialog that was not shown
        // changes nothing.
        if (execDialog(*dialog) != QDialog::Accepted)
            return;
        handler.getTestDetails(details);
    } catch (const std::exception& e) {
        showFormError(testDetailsForm, textOf(e));
        return;
    }
    // Outside the try, so that a failure while applying the details is not reported as an unusable
    // form.
    setTestDetails(details);
}

void MainWindow::makeCertificate()
{
    // A recording just opened or saved has a tree that has not seen all its records yet.
    if (m_retestTimer.isActive()) {
        // Stopped first, or the timer would start the same retest again later. If retest() gets
        // one going, the next block postpones the certificate.
        m_retestTimer.stop();
        retest();
        // A recording that cannot be tested has said so.
        if (!retestUnderWay() && !m_testTree)
            return;
    }
    // The certificate certifies its verdict: it follows once every record is judged.
    if (retestUnderWay()) {
        m_certificateAfterRetest = true;
        log(gui::common::Info, QStringLiteral("the certificate follows the retest of '%1'").arg(recordingName()));
        // The progress display deletes itself when it ends, and the QPointer is null from then on.
        if (m_retestProgress)
            m_retestProgress->setLabelText(tr("Testing recorded data...") + QLatin1Char('\n')
                                           + tr("The certificate follows once every record is tested."));
        return;
    }
    if (!m_testTree) {
        showBox(QMessageBox::Information, tr("No completed test"), tr("Please run or load a test before creating a protocol."),
                QMessageBox::Ok);
        return;
    }
    // The descriptive details (appliance, laboratory, ambient conditions) may be completed after
    // the test; what the verdict rests on may not.
    const QStringList changed = changedTestParameters(m_testTreeParameters, m_testDetails.testParameters);
    // Example: a tree judged at a rated voltage of 230 with 240 entered since lists "rated
    // voltage" and stops here. Entering 230 again empties the list, without a new test.
    if (!changed.isEmpty()) {
        showBox(QMessageBox::Warning, tr("Test parameters changed"),
                tr("The test was judged with other test parameters than those entered now (changed: %1).\n"
                   "Please test again before creating a protocol.")
                    .arg(changed.join(QStringLiteral(", "))),
                QMessageBox::Ok);
        return;
    }
    // Written so that a value that is not a number fails each check as well.
    const double temperature = m_testDetails.testParameters.ambientTemperature;
    // 18 and 28 pass, 17.9 and 28.1 do not. With NaN both comparisons are false, so the negation
    // refuses it.
    if (!(temperature >= minimumTemperature && temperature <= maximumTemperature)) {
        // arg() replaces each occurrence of the lowest numbered marker, so the single degreeSign
        // fills all three %2.
        showBox(QMessageBox::Critical, tr("Invalid test parameters"),
                tr("The ambient temperature of %1%2C is not a valid value. Valid temperatures are between "
                   "18%2C and 28%2C.\nPlease enter the measured temperature in the test information dialog.")
                    .arg(temperature)
                    .arg(degreeSign),
                QMessageBox::Ok);
        return;
    }
    const float airspeed = m_testDetails.testParameters.airspeed;
    // NaN is not greater than anything, so the second check alone would let it pass.
    if (!std::isfinite(airspeed) || airspeed > maximumAirspeed) {
        showBox(QMessageBox::Critical, tr("Invalid test parameters"),
                tr("The airspeed of %1 m/s is higher than 0.5 m/s.\nPlease enter the measured airspeed in the "
                   "test information dialog.")
                    .arg(double(airspeed)),
                QMessageBox::Ok);
        return;
    }

    // The name may come back without the extension, which is added below: "run.1" has the suffix
    // "1" and becomes "run.1.pdf", while "X.PDF" stays as it is.
    QString pdf = chooseFile(FileDialog::Save, tr("Select/input file to save protocol to"),
                             proposedFileName(QStringLiteral(".pdf")), tr("PDF files (*.pdf)"));
    if (pdf.isEmpty())
        return;
    // "X.PDF" is a PDF already.
    if (QFileInfo(pdf).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        pdf += QStringLiteral(".pdf");

    // Made on the heap because it works on after this method returns. Either of its two result
    // signals deletes it; failing both, the window does as its parent.
    auto* certificate = new TestCertificate(application().pathInApplicationDir(QStringLiteral("dist")), m_testDetails,
                                            m_testTree, QFileInfo(pdf), this);
    // Runs directly inside the signal, while the certificate still exists, so the lost fields are
    // read here and copied. Only the box is queued, since its event loop would otherwise run
    // inside the signal.
    connect(certificate, &TestCertificate::pdfCreated, this, [this, certificate](QString pdfFilename) {
        showPdf(pdfFilename);
        const QStringList lost = certificate->fieldsWithLostCharacters();
        if (!lost.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, pdfFilename, lost] { charactersNotPrinted(pdfFilename, lost); }, Qt::QueuedConnection);
    });
    connect(certificate, &TestCertificate::pdfCreated, certificate, &QObject::deleteLater);
    // From the event loop: the box must not hold the certificate inside its own signal.
    connect(
        certificate, &TestCertificate::pdfCreationFailed, this,
        [this, pdf](const QString& error) { certificateFailed(pdf, error); }, Qt::QueuedConnection);
    connect(certificate, &TestCertificate::pdfCreationFailed, certificate, &QObject::deleteLater);
    // Started last, once all four connections stand, so no result is missed. With the certificate
    // as context the call is dropped if the certificate is destroyed first.
    QTimer::singleShot(100, certificate, &TestCertificate::createPdf);
}

void MainWindow::certificateFailed(QString pdfFilename, QString error)
{
    log(gui::common::Error, QStringLiteral("the certificate was not created: %1").arg(error));
    showBox(QMessageBox::Critical, tr("Certificate not created"),
            tr("The certificate '%1' could not be created. Please check that you may write to its folder "
               "and that no text of the test information is extremely long, then try again.")
                    .arg(pdfFilename)
                + QLatin1Char('\n') + logHint(),
            QMessageBox::Ok);
}

void MainWindow::charactersNotPrinted(const QString& pdfFilename, const QStringList& fields)
{
    // The arg() with two strings fills both markers in one pass, so a "%2" inside the file name is
    // not taken for a marker.
    showBox(QMessageBox::Warning, tr("Characters not printed"),
            tr("The certificate '%1' was created, but its fonts cannot print some characters, which are "
               "shown as \"?\" in:\n%2")
                    .arg(pdfFilename, fields.join(QLatin1Char('\n')))
                + QLatin1Char('\n')
                + tr("Where the certificate must show them, please write them otherwise in the test "
                     "information and create it again."),
            QMessageBox::Ok);
}

void MainWindow::showLog()
{
    // The window is handed over both as parent and as door. No form is loaded here, so
    // execDialog() makes the only check that somebody can answer.
    const std::unique_ptr<gui::view::LogDialog> dialog(new gui::view::LogDialog(this, *this));
    dialog->setWindowIcon(windowIcon());
    execDialog(*dialog);
}

void MainWindow::editPreferences()
{
    const std::unique_ptr<QDialog> dialog(loadDialogForm(settingsForm));
    if (!dialog)
        return;
    try {
        // Every toggle is stored as it happens: there is nothing to do once the dialog closes.
        didarad::view::SettingsDialogHandler handler(dialog.get());
        // The handler must live as long as the dialog runs, because it stores the toggles. How the
        // dialog was closed makes no difference.
        execDialog(*dialog);
    } catch (const std::exception& e) {
        showFormError(settingsForm, textOf(e));
    }
}

void MainWindow::displayUserManual()
{
    // The path itself is translatable, so a translation can name a manual in its own language;
    // that file must then exist in the application folder.
    const QString path = application().pathInApplicationDir(tr("help/Kalmet_Didarad_manual.pdf"));
    if (!QFileInfo(path).isFile()) {
        showBox(QMessageBox::Warning, tr("User manual missing"),
                tr("The user manual '%1' cannot be found. Please install the program again.").arg(path),
                QMessageBox::Ok);
        return;
    }
    showPdf(path);
}

void MainWindow::about()
{
    const std::unique_ptr<QDialog> dialog(loadDialogForm(aboutForm));
    if (!dialog)
        return;
    try {
        gui::view::FormProxy form(dialog.get());
        // QObject::tr() looks the text up in the context "QObject", not "MainWindow", so its
        // translation must be kept there.
        form.setLabelText(QStringLiteral("buildInfoLabel"),
                          QObject::tr("version %1 (%2), from %3, build %4/%5")
                              .arg(QString::fromUtf8(BuildInfo::version), QString::fromUtf8(BuildInfo::buildType),
                                   QString::fromUtf8(BuildInfo::buildTime), QString::fromUtf8(BuildInfo::revision),
                                   QString::fromUtf8(BuildInfo::commitTime)));
        auto* copyright = form.widget<QLabel>(QStringLiteral("copyrightInfoLabel"));
        // Relies on the build time beginning with a four-digit year.
        const QString year = QString::fromUtf8(BuildInfo::buildTime).left(4);
        QString notice = copyright->text();
        // A text in the form takes precedence and has its %1 replaced by the year; a text without
        // %1 stays unchanged. The built-in notice serves only an empty label.
        if (notice.isEmpty())
            notice = tr("Copyright © %1 QVN Orvalen").arg(year);
        else
            notice.replace(QStringLiteral("%1"), year);
        copyright->setText(notice);
    } catch (const std::exception& e) {
        showFormError(aboutForm, textOf(e));
        return;
    }
    // Reached only when both labels are filled in; a form that failed above has been reported and
    // is not shown.
    execDialog(*dialog);
}

} // namespace didarad
