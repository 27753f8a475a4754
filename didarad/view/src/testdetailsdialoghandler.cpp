/*
 * Moves a test-information record between TestDetails and the seven pages of a tabbed dialog, and
 * keeps dependent fields consistent while the operator edits. The constructor loads the pages,
 * wires the signals and reroutes OK to a check. setTestDetails fills the pages and then applies
 * the enabling rules without resetting the warm-up; getTestDetails reads everything back through a
 * copy. Choices, numbers and durations are read by FormReader, whose InvalidInput carries page,
 * field and reason to acceptIfValid. A duration outside the range of its time field is kept in
 * properties on the edit, which showDuration, keptMs and updateDurationWarning share.
 */
#include "didarad/view/src/testdetailsdialoghandler.h"

#include "didarad/common/src/standardtypes.h"
#include "didarad/hal/src/currentscale.h"
#include "didarad/hal/src/shunttype.h"
#include "didarad/model/src/powersupplydetails.h"
#include "didarad/standards/src/iec62301_2011.h"
#include "didarad/view/src/enumcombobox.h"
#include "didarad/view/src/testinformationguard.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/timeconverter.h"
#include "gui/uitools/src/dynamicui.h"
#include "gui/view/widget/src/decimalvalidator.h"
#include "gui/view/widget/src/formproxy.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimeEdit>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace didarad::view {

using namespace didarad::common;
using didarad::model::PowerSupplyRegion;
using didarad::model::TestDetails;
using gui::uitools::connectChild;
using gui::view::FormProxy;

namespace {

constexpr qint64 minuteMs = 60000;
constexpr qint64 hourMs = 60 * minuteMs;
// 86,399,999 ms, or 23:59:59.999, the latest time a QTime can hold.
constexpr qint64 lastMsOfDay = 24 * hourMs - 1;
constexpr qint64 defaultMaximumDurationMs = 3 * hourMs;
// The average reading method measures for one hour after the warm-up.
constexpr qint64 averageReadingMs = hourMs;
// With the hour of measuring added this makes 24:00:00, one millisecond more than the field holds;
// averageReadingMaximum cuts that millisecond off.
constexpr qint64 longestAverageWarmUpMs = 23 * hourMs;
constexpr qint64 householdWarmUpMs = 30 * minuteMs;
constexpr qint64 otherWarmUpMs = 10 * minuteMs;
// The minimum of the cycle field, so that the field cannot hold a zero once handleTestParameters
// has run.
constexpr qint64 shortestCycleMs = 1;

// Object names in the loaded forms. The constructor spells several of them again as literals for
// connectChild, so a renamed field has to be changed in both places.
const QString standardBox = QStringLiteral("measuringStandardComboBox");
const QString methodBox = QStringLiteral("measuringMethodComboBox");
const QString limitBox = QStringLiteral("powerLimitComboBox");
const QString productModeBox = QStringLiteral("productModeComboBox");
const QString regionBox = QStringLiteral("regionComboBox");
const QString warmUpChoiceBox = QStringLiteral("warmUpDurationComboBox");
const QString maximumDurationEdit = QStringLiteral("maximumMeasurementDurationTimeEdit");
const QString cycleDurationEdit = QStringLiteral("cycleDurationTimeEdit");
const QString warmUpDurationEdit = QStringLiteral("warmUpDurationTimeEdit");
const QString temperatureEdit = QStringLiteral("ambientTemperatureEdit");
const QString airspeedEdit = QStringLiteral("airspeedEdit");
const QString voltageEdit = QStringLiteral("voltageLineEdit");
const QString frequencyEdit = QStringLiteral("frequencyLineEdit");
const QString manufacturerBox = QStringLiteral("shuntManufacturerComboBox");
const QString shuntModelBox = QStringLiteral("shuntComboBox");
const QString shuntResistanceEdit = QStringLiteral("shuntEdit");

// The time field ends before midnight.
qint64 averageReadingMaximum(qint64 warmUpMs)
{
    // A warm-up of 30 minutes gives 01:30:00; one of 23 hours would give 24:00:00 and is cut to
    // 23:59:59.999.
    return std::min(warmUpMs + averageReadingMs, lastMsOfDay);
}

// A duration the time edit cannot show is kept on the edit, with the time shown in its place:
// while the edit still shows that time, the kept value is the field's value.
const char* const keptMsProperty = "qvnKeptMs";
const char* const shownForKeptMsProperty = "qvnShownForKeptMs";

QString withoutMnemonic(const QString& text)
{
    QString plain;
    // An ampersand is dropped and the character after it is taken as it is: "&Name" becomes "Name"
    // and "R&&D" becomes "R&D". A single ampersand at the very end has nothing to mark and stays.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain.append(text.at(i));
    }
    return plain;
}

// What the operator calls a field: the text of the label that names it.
QString captionOf(QWidget* form, const QString& field)
{
    const QWidget* widget = form->findChild<QWidget*>(field);
    for (const QLabel* label : form->findChildren<QLabel*>()) {
        // A label without a buddy returns null here, so without the test for widget a missing
        // field would match the first such label. When no label matches, the object name of the
        // field serves as its caption.
        if (label->buddy() == widget && widget) {
            QString caption = withoutMnemonic(label->text()).trimmed();
            if (caption.endsWith(QLatin1Char(':')))
                caption.chop(1);
            return caption;
        }
    }
    return field;
}

// Input a sound record cannot take: the field and the reason, in the operator's words.
class InvalidInput : public base::ErrorMessage
{
public:
    // The text handed to the base class serves callers that catch base::ErrorMessage;
    // acceptIfValid builds its message from the members instead.
    InvalidInput(QWidget* form, const QString& field, const QString& reason)
        : base::ErrorMessage(base::shortFileName(__FILE__), __LINE__,
                             QStringLiteral("invalid test information in '%1' on '%2': %3")
                                 .arg(captionOf(form, field), form->windowTitle(), reason)
                                 .toStdString()),
          form(form), field(field), reason(reason)
    {
    }

    QPointer<QWidget> form;
    QString field;
    QString reason;
};

// Goes by the stored text of the current entry and not by its position, so the order of the
// entries carries no meaning. A box with nothing chosen gives nullopt, which FormReader::choice
// refuses and handleTestParameters replaces by an invalid value.
template <typename FromString>
std::optional<int> selectedValue(const FormProxy& form, const QString& name, FromString fromString)
{
    const QComboBox* box = form.widget<QComboBox>(name);
    if (box->currentIndex() < 0)
        return std::nullopt;
    return fromString(storedEnumText(*box));
}

qint64 shownMs(const FormProxy& form, const QString& name)
{
    qint64 ms = 0;
    form.getTimeEditMs(name, ms);
    return ms;
}

// No handler has to drop the kept value when the operator edits the field: as soon as the shown
// time differs from the recorded one, the value is ignored here. The properties themselves stay,
// so setting the recorded time again brings the kept value back.
std::optional<qint64> keptMs(const FormProxy& form, const QString& name)
{
    const QTimeEdit* edit = form.widget<QTimeEdit>(name);
    const QVariant kept = edit->property(keptMsProperty);
    if (!kept.isValid() || edit->property(shownForKeptMsProperty).toLongLong() != shownMs(form, name))
        return std::nullopt;
    return kept.toLongLong();
}

// Example: 25 hours are 90,000,000 ms, which is more than lastMsOfDay. The edit gets 86,399,999
// ms, 90,000,000 goes into the first property and the time the edit then shows into the second. A
// negative duration is shown as zero and kept in the same way. For a showable value the invalid
// QVariants remove both properties, so nothing is left over from an earlier record.
void showDuration(FormProxy& form, const QString& name, qint64 ms)
{
    const bool showable = ms >= 0 && ms <= lastMsOfDay;
    form.setTimeEditMs(name, std::clamp<qint64>(ms, 0, lastMsOfDay));
    QTimeEdit* edit = form.widget<QTimeEdit>(name);
    // Set after the time, so a timeChanged handler that runs during setTimeEditMs still sees the
    // former properties. setTestDetails therefore refreshes the warning once all is shown.
    edit->setProperty(keptMsProperty, showable ? QVariant() : QVariant(ms));
    // The shown time is read back from the edit instead of reusing the clamped value, so that the
    // comparison in keptMs also holds where the edit's own limits changed it.
    edit->setProperty(shownForKeptMsProperty, showable ? QVariant() : QVariant(shownMs(form, name)));
}

// Reads one form into a record; a value a sound record cannot take throws InvalidInput.
class FormReader
{
public:
    explicit FormReader(QWidget* form)
        : m_form(form), m_proxy(form)
    {
    }

    QString text(const QString& name) const
    {
        QString text;
        m_proxy.getLineEditText(name, text);
        return text;
    }

    template <typename FromString>
    int choice(const QString& name, FromString fromString) const
    {
        const std::optional<int> value = selectedValue(m_proxy, name, fromString);
        if (!value)
            refuse(name, TestDetailsDialogHandler::tr("Please choose an entry."));
        return *value;
    }

    float number(const QString& name) const
    {
        float value = 0.0f;
        // The finite test matters for infinity above all, which would pass the later checks for a
        // positive or non-negative value.
        if (!m_proxy.tryGetLineEditFloat(name, value) || !std::isfinite(value))
            refuse(name, TestDetailsDialogHandler::tr("\"%1\" is not a number (decimal separator \"%2\").")
                             .arg(text(name), QLocale().decimalPoint()));
        return value;
    }

    float positiveNumber(const QString& name) const
    {
        const float value = number(name);
        // Written as a negated comparison, which is also true for NaN.
        if (!(value > 0.0f))
            refuse(name, TestDetailsDialogHandler::tr("The value must be greater than 0."));
        return value;
    }

    // The kept value goes before the shown one, so a stored duration of 25 hours is read back as
    // 25 hours while its field is untouched. The result can therefore be negative or longer than a
    // day, and callers check it themselves.
    qint64 duration(const QString& name) const { return keptMs(m_proxy, name).value_or(shownMs(m_proxy, name)); }

    // Marked noreturn because the callers go on as if the value had passed: choice(), for one,
    // dereferences its optional right after the call.
    [[noreturn]] void refuse(const QString& name, const QString& reason) const
    {
        throw InvalidInput(m_form, name, reason);
    }

    const FormProxy& proxy() const { return m_proxy; }

private:
    QWidget* m_form;
    FormProxy m_proxy;
};

// The resistance of another maker's shunt in ohms. The instrument's current scale is 1 divided by
// it: one the instrument cannot hold would not be given back with its own settings.
QVariant shuntResistance(const FormReader& form)
{
    const QVariant resistance(form.positiveNumber(shuntResistanceEdit));
    if (!didarad::hal::holdsCurrentScale(resistance)) {
        // As the field reads numbers: without group separators.
        QLocale locale;
        // Ten thousand is thus written without a separator, in a form the operator can type back
        // into the field.
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
        const auto number = [&locale](double value) { return locale.toString(value, 'f', QLocale::FloatingPointShortest); };
        // The bounds change places because the scale is the reciprocal: a shunt of 0.01 ohms has a
        // scale of 100, so the highest scale gives the lowest resistance allowed.
        form.refuse(shuntResistanceEdit, TestDetailsDialogHandler::tr("The resistance must be from %1 to %2 ohms.")
                                             .arg(number(1 / didarad::hal::highestCurrentScale),
                                                  number(1 / didarad::hal::lowestCurrentScale)));
    }
    return resistance;
}

// Looks up the text of the box, since it can be typed as well as picked. The callers know three
// results: 0 means no shunt, 1 a manufacturer whose models are listed, and -1 a text that is not
// in the list, for which a resistance is typed. The match is case-sensitive, so a listed name in
// other letters counts as another maker. A further entry in the box would make both
// getTestEquipment and handleShuntManufacturers throw.
int manufacturerIndex(const FormProxy& form)
{
    QString text;
    form.getComboBoxEditText(manufacturerBox, text);
    return form.widget<QComboBox>(manufacturerBox)->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// A field and the labels that name it come and go together.
void setVisibleWithCaption(QWidget* form, QWidget* field, bool visible)
{
    field->setVisible(visible);
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->buddy() == field)
            label->setVisible(visible);
}

} // namespace

// Joins the two with exactly one slash between them when the directory ends in one slash at most:
// "forms/" and "x" give "forms/x.ui", an empty directory gives "./x.ui" and the root "/" gives
// "/x.ui". A slash in front of the form name is removed, so the name cannot turn the result into
// an absolute path.
QString formFilePath(const QString& directory, const QString& formName)
{
    QString dir = directory;
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    if (dir.isEmpty())
        dir = QStringLiteral(".");
    QString file = QStringLiteral("%1.ui").arg(formName);
    if (file.startsWith(QLatin1Char('/')))
        file.remove(0, 1);
    return dir == QLatin1String("/") ? dir + file : QStringLiteral("%1/%2").arg(dir, file);
}

TestDetailsDialogHandler::TestDetailsDialogHandler(QDialog* dialog, const QString& formDirectory,
                                                   gui::uitools::IDialogDoor& door)
    : QObject(nullptr), m_dialog(dialog), m_formDirectory(formDirectory), m_door(door)
{
    // The order of these calls is the order of the tabs, which prevTab, nextTab and
    // orderFocusChain follow. The forms must exist before the connections below look up their
    // fields.
    m_testParametersForm = addFormTab(QStringLiteral("testparametersform"));
    m_applianceDetailsForm = addFormTab(QStringLiteral("appliancedetailsform"));
    m_productModeDetailsForm = addFormTab(QStringLiteral("productmodedetailsform"));
    m_laboratoryDetailsForm = addFormTab(QStringLiteral("laboratorydetailsform"));
    m_instrumentationDetailsForm = addFormTab(QStringLiteral("instrumentationdetailsform"));
    m_testEquipmentForm = addFormTab(QStringLiteral("testequipmentform"));
    m_testDetailsForm = addFormTab(QStringLiteral("testdetailsform"));

    // activated(int) is emitted for the operator's own picks and not when code changes the box.
    // With currentIndexChanged, filling the dialog would run the correcting form of
    // handleTestParameters and overwrite the stored warm-up.
    for (const char* box : {"measuringStandardComboBox", "measuringMethodComboBox", "productModeComboBox", "regionComboBox"})
        connectChild<QComboBox>(m_testParametersForm, box, SIGNAL(activated(int)), this, SLOT(handleTestParameters()));
    connectChild<QComboBox>(m_testParametersForm, "warmUpDurationComboBox", SIGNAL(activated(int)), this,
                            SLOT(handleAverageWarmUpTimeDuration()));
    // editTextChanged also reports text set by code, so the shunt inputs follow the manufacturer
    // while the dialog is being filled too.
    connectChild<QComboBox>(m_testEquipmentForm, "shuntManufacturerComboBox", SIGNAL(editTextChanged(QString)), this,
                            SLOT(handleShuntManufacturers()));
    connectChild<QPushButton>(m_dialog, "prevButton", SIGNAL(clicked(bool)), this, SLOT(prevTab()));
    connectChild<QPushButton>(m_dialog, "nextButton", SIGNAL(clicked(bool)), this, SLOT(nextTab()));
    connectChild<QTabWidget>(m_dialog, "testDetailsTabs", SIGNAL(currentChanged(int)), this, SLOT(updateTabUi()));
    for (const char* edit :
         {"maximumMeasurementDurationTimeEdit", "cycleDurationTimeEdit", "warmUpDurationTimeEdit"})
        connectChild<QTimeEdit>(m_testParametersForm, edit, SIGNAL(timeChanged(QTime)), this,
                                SLOT(updateDurationWarning()));
    // timeChanged is emitted for changes made by code as well; handleAverageWarmUpTimeDuration
    // relies on that to move the maximum duration along with the warm-up.
    connectChild<QTimeEdit>(m_testParametersForm, "warmUpDurationTimeEdit", SIGNAL(timeChanged(QTime)), this,
                            SLOT(followWarmUpDuration()));

    // OK goes through the checks first; the form sends it straight to accept().
    bool tookOver = false;
    for (QDialogButtonBox* box : m_dialog->findChildren<QDialogButtonBox*>()) {
        // disconnect returns true only if it removed a connection, so a button box that was not
        // wired to accept() is left alone. If the old connection stayed, OK would close the dialog
        // even when the check fails.
        if (QObject::disconnect(box, SIGNAL(accepted()), m_dialog, SLOT(accept()))) {
            gui::uitools::connectObjects(box, SIGNAL(accepted()), this, SLOT(acceptIfValid()));
            tookOver = true;
        }
    }
    if (!tookOver)
        THROW_ERROR(QStringLiteral("no button box accepts the dialog '%1'").arg(m_dialog->objectName()));

    // The buttons' tool tips promise these keys.
    auto* previousPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), m_dialog);
    connect(previousPage, &QShortcut::activated, this, &TestDetailsDialogHandler::prevTab);
    auto* nextPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), m_dialog);
    connect(nextPage, &QShortcut::activated, this, &TestDetailsDialogHandler::nextTab);

    // The guard is given a function that tells how large the stored texts would be if the field
    // held the given text. The function captures this handler, and the guard is its child, so the
    // guard does not outlive it.
    new TestInformationGuard(
        m_dialog, [this](const QWidget* field, const QString& text) { return storedTextSize(field, text); }, m_door, this);
    // Needs all pages in place, since the chain runs from the fields of one page to those of the
    // next.
    orderFocusChain();
    updateTabUi();
}

TestDetailsDialogHandler::~TestDetailsDialogHandler() = default;

QTabWidget* TestDetailsDialogHandler::tabWidget() const
{
    return FormProxy(m_dialog).widget<QTabWidget>(QStringLiteral("testDetailsTabs"));
}

QWidget* TestDetailsDialogHandler::addFormTab(const QString& formName)
{
    const QString path = formFilePath(m_formDirectory, formName);
    QWidget* form = gui::uitools::loadForm(path, QString(), &m_door);
    if (!form)
        THROW_ERROR(QStringLiteral("could not load '%1' as form").arg(path));
    // The tab widget becomes the owner of the page. The window title serves as the tab's text here
    // and as the page's name in the messages about invalid input.
    tabWidget()->addTab(form, form->windowTitle());
    return form;
}

// Loaded pages join the dialog's focus chain behind its buttons; Tab should lead from the tab bar
// through the fields of the page to the buttons below it.
void TestDetailsDialogHandler::orderFocusChain()
{
    QTabWidget* tabs = tabWidget();
    // Collected completely before the first setTabOrder, because that call rearranges the very
    // chain these loops walk.
    QList<QWidget*> fields;
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        // The focus chain is a ring through the whole window. The widgets of a page follow the
        // page itself, so the walk ends at the first widget that does not lie inside it. Widgets
        // that take no focus, or pass it on to a proxy, are no stops of their own and are left
        // out.
        for (QWidget* w = page->nextInFocusChain(); page->isAncestorOf(w); w = w->nextInFocusChain())
            if (w->focusPolicy() != Qt::NoFocus && !w->focusProxy())
                fields.append(w);
    }
    QWidget* previous = tabs->tabBar();
    for (QWidget* field : fields) {
        QWidget::setTabOrder(previous, field);
        previous = field;
    }
}

void TestDetailsDialogHandler::showTab(const QString& tabName)
{
    QTabWidget* tabs = tabWidget();
    // tabName is the object name of a page. An unknown name finds no widget, the index becomes -1
    // and the current tab stays.
    const int index = tabs->indexOf(m_dialog->findChild<QWidget*>(tabName));
    if (index >= 0)
        tabs->setCurrentIndex(index);
    updateTabUi();
}

void TestDetailsDialogHandler::prevTab()
{
    QTabWidget* tabs = tabWidget();
    // The keyboard shortcut arrives here even while the button is disabled, so the bounds are
    // tested again; nextTab does the same at the other end.
    if (tabs->currentIndex() > 0)
        tabs->setCurrentIndex(tabs->currentIndex() - 1);
    updateTabUi();
}

void TestDetailsDialogHandler::nextTab()
{
    QTabWidget* tabs = tabWidget();
    if (tabs->currentIndex() < tabs->count() - 1)
        tabs->setCurrentIndex(tabs->currentIndex() + 1);
    updateTabUi();
}

void TestDetailsDialogHandler::updateTabUi()
{
    FormProxy dialog(m_dialog);
    const QTabWidget* tabs = dialog.widget<QTabWidget>(QStringLiteral("testDetailsTabs"));
    // With seven tabs, index 0 disables the button back and index 6 the button forward.
    dialog.setEnabled(QStringLiteral("prevButton"), tabs->currentIndex() >= 1);
    dialog.setEnabled(QStringLiteral("nextButton"), tabs->currentIndex() < tabs->count() - 1);
}

void TestDetailsDialogHandler::setTestDetails(const TestDetails& details)
{
    FormProxy report(m_testDetailsForm);
    report.setLabelText(QStringLiteral("testDateLabel"), details.date.toString(QStringLiteral("yyyy-MM-dd")));
    report.setLineEditText(QStringLiteral("reportReferenceEdit"), details.reportReference);
    setTestParameters(details);
    setTestEquipment(details);
    setTextFields(details);
    // Runs after the fields are filled, because it reads them to decide what is enabled. The false
    // keeps the stored warm-up, which the operator's own choice of a method or standard would
    // reset to the default.
    handleTestParameters(false);
    updateDurationWarning();
}

void TestDetailsDialogHandler::getTestDetails(TestDetails& details) const
{
    // Work on a copy leaves the caller's record unchanged when a field is refused halfway through.
    // Starting from the caller's values keeps what the dialog only shows or does not cover, such
    // as the date.
    TestDetails read = details;
    readTestDetails(read);
    details = read;
}

void TestDetailsDialogHandler::readTestDetails(TestDetails& details) const
{
    readTexts(details);
    getTestParameters(details);
    getTestEquipment(details);
}

// Measures an otherwise empty record that holds the texts of the pages, with the given text
// standing in for what the field contains now. Choices and numbers are not read, so a number typed
// halfway cannot make this fail.
qint64 TestDetailsDialogHandler::storedTextSize(const QWidget* field, const QString& text) const
{
    TestDetails texts;
    readTexts(texts, field, &text);
    return texts.storedTextSize();
}

void TestDetailsDialogHandler::acceptIfValid()
{
    try {
        // Read only to find errors; the result is dropped, and whoever opened the dialog fetches
        // the record with getTestDetails.
        TestDetails scratch;
        // InvalidInput derives from base::ErrorMessage, so its handler has to come first, or the
        // general one would catch it and the operator would not be led to the field.
        readTestDetails(scratch);
    } catch (const InvalidInput& invalid) {
        // The page is turned before the box opens, so the field in question is already in view
        // behind it.
        tabWidget()->setCurrentWidget(invalid.form);
        gui::uitools::showBox(m_door, m_dialog, QMessageBox::Warning, tr("Invalid test information"),
                              tr("Please correct \"%1\" on the page \"%2\".\n%3")
                                  .arg(captionOf(invalid.form, invalid.field), invalid.form->windowTitle(), invalid.reason));
        // After the box: closing it gives the focus back to where it was.
        QWidget* field = invalid.form->findChild<QWidget*>(invalid.field);
        field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        return;
    } catch (const base::ErrorMessage& error) {
        gui::common::Logger::instance()->log(gui::common::Error, QStringLiteral("the test information cannot be read: %1")
                                                                     .arg(QString::fromUtf8(error.what()).trimmed()));
        gui::uitools::showBox(m_door, m_dialog, QMessageBox::Critical, tr("Invalid test information"),
                              tr("The test information cannot be read. Please check the entries on every page; the log "
                                 "(Extras > Show log) names the one that cannot be taken."));
        return;
    }
    m_dialog->accept();
}

// ---- test parameters ----

void TestDetailsDialogHandler::setTestParameters(const TestDetails& details)
{
    const model::TestParameters& parameters = details.testParameters;
    const model::PowerSupplyDetails& supply = parameters.powerSupplyDetails;
    FormProxy form(m_testParametersForm);
    setEnumComboBox<MeasurementStandard>(form, standardBox, parameters.measurementStandard, {QStringLiteral("Invalid")});
    // Set before the warm-up time: a change of that time emits timeChanged, and
    // followWarmUpDuration then looks at the method to decide whether the maximum duration has to
    // follow.
    setEnumComboBox<MeasurementMethod>(form, methodBox, parameters.measurementMethod, {QStringLiteral("Invalid")});
    setEnumComboBox<RegulationLimit>(form, limitBox, parameters.regulationLimit, {QStringLiteral("Custom")});
    setEnumComboBox<ProductMode>(form, productModeBox, parameters.productMode, {QStringLiteral("invalid")});
    showDuration(form, maximumDurationEdit, parameters.maximumMeasurementDurationInMs);
    showDuration(form, cycleDurationEdit, parameters.cycleDurationForCyclicModeInMs);
    showDuration(form, warmUpDurationEdit, parameters.warmUpDurationInMs);
    form.setLineEditFloat(temperatureEdit, parameters.ambientTemperature);
    form.setLineEditFloat(airspeedEdit, parameters.airspeed);
    setEnumComboBox<PowerSupplyRegion>(form, regionBox, supply.region(),
                                       {QStringLiteral("America"), QStringLiteral("Japan"), QStringLiteral("China"),
                                        QStringLiteral("Australia")});
    form.setLineEditFloat(voltageEdit, supply.ratedVoltage());
    form.setLineEditFloat(frequencyEdit, supply.ratedFrequency());
}

void TestDetailsDialogHandler::getTestParameters(TestDetails& details) const
{
    model::TestParameters& parameters = details.testParameters;
    const FormReader form(m_testParametersForm);
    parameters.measurementStandard = form.choice(standardBox, measurementStandardFromString);
    parameters.measurementMethod = form.choice(methodBox, measurementMethodFromString);
    parameters.regulationLimit = form.choice(limitBox, regulationLimitFromString);
    parameters.productMode = form.choice(productModeBox, productModeFromString);

    // A negative duration kept from the stored record comes back unchanged and is refused here
    // together with zero.
    parameters.maximumMeasurementDurationInMs = form.duration(maximumDurationEdit);
    if (parameters.maximumMeasurementDurationInMs <= 0)
        form.refuse(maximumDurationEdit, tr("The duration must be longer than 00:00:00."));
    parameters.cycleDurationForCyclicModeInMs = form.duration(cycleDurationEdit);
    // Only the cyclic mode needs a cycle; in the other modes a zero is let through.
    if (parameters.productMode == CyclicMode && parameters.cycleDurationForCyclicModeInMs <= 0)
        form.refuse(cycleDurationEdit, tr("The duration must be longer than 00:00:00."));
    parameters.warmUpDurationInMs = form.duration(warmUpDurationEdit);
    // The maximum duration, an hour longer, must still fit the time field.
    if (parameters.measurementMethod == AverageReadingMethod && parameters.warmUpDurationInMs > longestAverageWarmUpMs)
        form.refuse(warmUpDurationEdit, tr("The average reading method allows 23:00:00 at most."));

    parameters.ambientTemperature = form.number(temperatureEdit);
    parameters.airspeed = form.number(airspeedEdit);
    // Zero is a valid airspeed and passes.
    if (parameters.airspeed < 0.0f)
        form.refuse(airspeedEdit, tr("The value must not be negative."));

    // The two supply fields are read for the custom region alone. For the others they are
    // read-only and only show what the region brings, so their text is not checked.
    const int region = form.choice(regionBox, model::powerSupplyRegionFromString);
    // Any other region brings its own rated values.
    float voltage = std::numeric_limits<float>::quiet_NaN();
    float frequency = voltage;
    if (region == model::CustomRegion) {
        voltage = form.positiveNumber(voltageEdit);
        frequency = form.positiveNumber(frequencyEdit);
    }
    parameters.powerSupplyDetails.setRegion(region, voltage, frequency);
}

// The slot behind the combo boxes. A choice made by the operator also resets the warm-up to the
// default for the new combination.
void TestDetailsDialogHandler::handleTestParameters()
{
    handleTestParameters(true);
}

// Brings the dependent fields in line with standard, method, product mode and region.
// correctValues decides only about the warm-up: it is false while a record is being shown. The
// maximum duration is replaced in either case when the method derives it or when it was zero.
void TestDetailsDialogHandler::handleTestParameters(bool correctValues)
{
    FormProxy form(m_testParametersForm);
    // Everything is read before anything changes.
    const int method = selectedValue(form, methodBox, measurementMethodFromString).value_or(InvalidMeasurementMethod);
    const int productMode = selectedValue(form, productModeBox, productModeFromString).value_or(InvalidProductMode);
    const bool en50564 = selectedValue(form, standardBox, measurementStandardFromString) == En50564_2011;
    const std::optional<int> region = selectedValue(form, regionBox, model::powerSupplyRegionFromString);
    // Remembered before any limit changes: the new minimum in the sampling branch can lift a zero,
    // and the test for zero after the switch would then miss it.
    const qint64 maximum = shownMs(form, maximumDurationEdit);

    const qint64 defaultWarmUp = didarad::standards::defaultWarmUpDuration(static_cast<MeasurementMethod>(method),
                                                                           static_cast<ProductMode>(productMode));
    if (correctValues)
        form.setTimeEditMs(warmUpDurationEdit, defaultWarmUp);
    form.setTimeEditMinimumMs(cycleDurationEdit, shortestCycleMs);

    qint64 defaultMaximum = defaultMaximumDurationMs;
    switch (method) {
    case SamplingMethod:
        form.setEnabled(productModeBox, true);
        form.setEnabled(cycleDurationEdit, productMode == CyclicMode);
        // In sampling the maximum cannot be set shorter than the default warm-up; the edit raises
        // a shorter value by itself.
        form.setTimeEditMinimumMs(maximumDurationEdit, defaultWarmUp);
        form.setEnabled(maximumDurationEdit, true);
        setWarmUpLabelText(true);
        showAverageWarmUpChoice(false);
        break;
    case AverageReadingMethod:
        // The warm-up as it is shown now, after the correction above.
        defaultMaximum = averageReadingMaximum(shownMs(form, warmUpDurationEdit));
        // Follows from the warm-up and so is disabled below: a warm-up of 10 minutes gives
        // 01:10:00.
        form.setTimeEditMs(maximumDurationEdit, defaultMaximum);
        form.disable(productModeBox);
        form.disable(cycleDurationEdit);
        form.disable(maximumDurationEdit);
        setWarmUpLabelText(false);
        // The choice between household and other appliances is offered under this one standard;
        // otherwise the time is entered directly.
        showAverageWarmUpChoice(en50564);
        break;
    case DirectMeterReadingMethod:
        form.disable(productModeBox);
        form.disable(cycleDurationEdit);
        form.setEnabled(maximumDurationEdit, true);
        setWarmUpLabelText(false);
        showAverageWarmUpChoice(false);
        break;
    // Without a known method the rest is skipped, the fields of the region included.
    default:
        return;
    }
    // Zero counts as not set yet. It becomes three hours, or the warm-up plus one hour for the
    // average reading method.
    if (maximum == 0)
        form.setTimeEditMs(maximumDurationEdit, defaultMaximum);

    // An empty optional compares unequal to a value, so with no region chosen both supply fields
    // end up locked.
    const bool custom = region == model::CustomRegion;
    if (region) {
        float voltage = std::numeric_limits<float>::quiet_NaN();
        float frequency = voltage;
        // Custom values the operator is still typing stay as they are.
        const bool voltageRead = form.tryGetLineEditFloat(voltageEdit, voltage);
        const bool frequencyRead = form.tryGetLineEditFloat(frequencyEdit, frequency);
        model::PowerSupplyDetails supply;
        supply.setRegion(*region, voltage, frequency);
        if (!custom || voltageRead)
            form.setLineEditFloat(voltageEdit, supply.ratedVoltage());
        if (!custom || frequencyRead)
            form.setLineEditFloat(frequencyEdit, supply.ratedFrequency());
    }
    for (const QString& edit : {voltageEdit, frequencyEdit}) {
        form.setReadOnly(edit, !custom);
        form.setEnabled(edit, custom);
    }
}

// Runs at every change of the warm-up time, whether typed or set by code. With the average reading
// method 00:30:00 becomes a maximum of 01:30:00; with the other methods the maximum is the
// operator's own and stays.
void TestDetailsDialogHandler::followWarmUpDuration()
{
    FormProxy form(m_testParametersForm);
    if (selectedValue(form, methodBox, measurementMethodFromString) != AverageReadingMethod)
        return;
    form.setTimeEditMs(maximumDurationEdit, averageReadingMaximum(shownMs(form, warmUpDurationEdit)));
}

// One time field serves as the minimum duration in sampling and as the stabilization time in the
// other methods, so the caption is all that changes.
void TestDetailsDialogHandler::setWarmUpLabelText(bool sampling)
{
    FormProxy(m_testParametersForm)
        .setLabelText(QStringLiteral("minimumDurationLabel"), sampling ? tr("Minimum duration") : tr("Stabilization time"));
    // The warning names the field by this caption.
    updateDurationWarning();
}

// Swaps two captions for the same time field: the plain label, or the choice with its own label.
// Hiding the choice must enable the field again, because a fixed choice may have disabled it.
void TestDetailsDialogHandler::showAverageWarmUpChoice(bool show)
{
    FormProxy form(m_testParametersForm);
    form.setVisible(warmUpChoiceBox, show);
    form.setVisible(QStringLiteral("warmUpDurationComboBoxLabel"), show);
    form.setVisible(QStringLiteral("minimumDurationLabel"), !show);
    if (!show) {
        form.setEnabled(warmUpDurationEdit, true);
        return;
    }
    QComboBox* choice = form.widget<QComboBox>(warmUpChoiceBox);
    // The entries are added the first time the choice is shown. On later calls the box keeps the
    // operator's last choice, and the handler below applies it again over the default warm-up.
    if (choice->count() == 0) {
        choice->addItems({tr("Custom"), tr("30 min (Household appliances)"), tr("10 min (Other)")});
        // The choice names the warm-up shown, so a stored one does not sit beside a choice it
        // does not match.
        const qint64 warmUp = shownMs(form, warmUpDurationEdit);
        // 1,800,000 ms selects the household entry, 600,000 ms the other one, and any other time
        // counts as custom.
        const int index = warmUp == householdWarmUpMs ? 1 : warmUp == otherWarmUpMs ? 2 : 0;
        choice->setCurrentIndex(index);
        // Done here as well because the handler called below returns early while the box is not
        // visible yet.
        form.setEnabled(warmUpDurationEdit, index == 0);
    }
    handleAverageWarmUpTimeDuration();
}

void TestDetailsDialogHandler::handleAverageWarmUpTimeDuration()
{
    FormProxy form(m_testParametersForm);
    const QComboBox* choice = form.widget<QComboBox>(warmUpChoiceBox);
    // Only an operator's choice applies: filling the dialog before it is shown keeps the stored
    // warm-up.
    if (!choice->isVisible())
        return;
    if (choice->currentIndex() == 0) {
        form.setEnabled(warmUpDurationEdit, true);
        return;
    }
    form.disable(warmUpDurationEdit);
    // This emits timeChanged, through which followWarmUpDuration sets the maximum: the household
    // entry gives a warm-up of 00:30:00 and a maximum of 01:30:00.
    form.setTimeEditMs(warmUpDurationEdit, choice->currentIndex() == 1 ? householdWarmUpMs : otherWarmUpMs);
}

void TestDetailsDialogHandler::updateDurationWarning()
{
    FormProxy form(m_testParametersForm);
    QStringList lines;
    // keptMs answers only while the edit still shows the substitute time, so the line for a field
    // disappears with the first change the operator makes to it.
    for (const QString& edit : {warmUpDurationEdit, cycleDurationEdit, maximumDurationEdit}) {
        if (const std::optional<qint64> kept = keptMs(form, edit))
            lines.append(tr("%1: the stored %2 cannot be shown here; it is kept unless you change it.")
                             .arg(captionOf(m_testParametersForm, edit),
                                  gui::common::durationText(*kept, gui::common::DurationFormat::HoursMinutesSeconds)));
    }
    const QString label = QStringLiteral("durationWarningLabel");
    form.setLabelText(label, lines.join(QLatin1Char('\n')));
    form.setVisible(label, !lines.isEmpty());
}

// ---- test equipment ----

void TestDetailsDialogHandler::setTestEquipment(const TestDetails& details)
{
    const model::TestEquipmentDetails& equipment = details.instrumentationDetails.testEquipmentDetails;
    FormProxy form(m_testEquipmentForm);
    const gui::common::ScpiIdn& idn = equipment.powermeterIdn;
    const QString detected = QObject::tr("automatically detected");
    // Without a valid identification the three labels say that the instrument's data will be
    // detected, instead of staying empty.
    form.setLabelText(QStringLiteral("modelLabel"), idn.isValid() ? idn.model() : detected);
    form.setLabelText(QStringLiteral("powermeterSerialNumberLabel"), idn.isValid() ? idn.serialNumber() : detected);
    form.setLabelText(QStringLiteral("firmwareLabel"), idn.isValid() ? idn.firmwareVersion() : detected);
    form.setLabelText(QStringLiteral("softwareNameLabel"), equipment.applicationInfo.appName());
    form.setLabelText(QStringLiteral("softwareVersionLabel"), equipment.applicationInfo.version().toString());
    form.setLineEditText(QStringLiteral("powermeterCalibrationDueDateEdit"), equipment.powermeterCalibrationDueDate);
    form.setLineEditText(QStringLiteral("shuntSerialNumberEdit"), equipment.shuntSerialNumber);
    form.setLineEditText(QStringLiteral("shuntCalibrationDueDateEdit"), equipment.shuntCalibrationDueDate);
    form.setComboBoxEditText(manufacturerBox, equipment.shuntManufacturer);
    // Called explicitly because setting the text the box already has emits no signal. It has to
    // come before the shunt value below, since it creates the input that takes the value.
    handleShuntManufacturers();

    // A value of the other kind than the manufacturer's has no field; OK then asks for one.
    if (!equipment.shunt.isValid())
        return;
    // The type of the variant tells the kind of shunt: an int is a listed model, anything else is
    // taken as a resistance in ohms. getTestEquipment stores the two in the same way.
    if (equipment.shunt.typeId() == QMetaType::Int) {
        if (m_testEquipmentForm->findChild<QComboBox*>(shuntModelBox))
            setEnumComboBox<didarad::hal::ShuntType>(form, shuntModelBox, equipment.shunt.toInt());
    } else if (m_testEquipmentForm->findChild<QLineEdit*>(shuntResistanceEdit)) {
        form.setLineEditFloat(shuntResistanceEdit, equipment.shunt.toFloat());
    }
}

void TestDetailsDialogHandler::getTestEquipment(TestDetails& details) const
{
    model::TestEquipmentDetails& equipment = details.instrumentationDetails.testEquipmentDetails;
    const FormReader form(m_testEquipmentForm);
    switch (manufacturerIndex(form.proxy())) {
    case 0:
        // An invalid variant stands for no shunt; setTestEquipment then leaves both inputs alone.
        equipment.shunt = QVariant();
        break;
    case 1:
        equipment.shunt = QVariant(form.choice(shuntModelBox, didarad::hal::shuntTypeFromString));
        break;
    case -1:
        equipment.shunt = shuntResistance(form);
        break;
    default:
        THROW_ERROR("unknown manufacturer selection");
    }
}

// Shows the shunt input that fits the manufacturer and swaps it into the grid. It runs at every
// change of the text, so while a listed name is being typed the incomplete text counts as another
// maker and the resistance field is shown until the name matches.
void TestDetailsDialogHandler::handleShuntManufacturers()
{
    FormProxy form(m_testEquipmentForm);
    const int index = manufacturerIndex(form);
    if (index == 0) {
        setShuntInputsVisible(false);
        return;
    }
    if (index != 1 && index != -1)
        THROW_ERROR("unknown shunt kind!");
    const bool model = index == 1;
    const QString name = model ? shuntModelBox : shuntResistanceEdit;
    const QString otherName = model ? shuntResistanceEdit : shuntModelBox;

    setShuntInputsVisible(true);
    auto* grid = form.widget<QGridLayout>(QStringLiteral("shuntGridLayout"));
    if (QWidget* other = m_testEquipmentForm->findChild<QWidget*>(otherName)) {
        // At most one of the two inputs lies in the grid. If the other one exists outside it, the
        // wanted one is already in place and setShuntInputsVisible has just shown it.
        if (grid->indexOf(other) < 0)
            return;
        // This takes the widget out of the layout but leaves it a child of the form, so it has to
        // be hidden separately.
        grid->removeWidget(other);
        other->hide();
    }
    // Created once per dialog and kept out of the layout while the other kind is shown, so the
    // chosen model and the typed resistance survive a switch. A child of the layout's widget from
    // the start: shown without a parent it would flash up as a window of its own, and a new parent
    // would hide it until the event loop runs.
    QWidget* input = m_testEquipmentForm->findChild<QWidget*>(name);
    if (!input && model) {
        input = new QComboBox(grid->parentWidget());
        // The name must be set before setEnumComboBox, which is given the box by name. Later calls
        // find the input by the same name instead of creating another.
        input->setObjectName(name);
        // Nothing chosen: a model the operator never picked would scale every current.
        setEnumComboBox<didarad::hal::ShuntType>(form, name, -1);
    } else if (!input) {
        auto* edit = new QLineEdit(grid->parentWidget());
        edit->setObjectName(name);
        edit->setValidator(new gui::view::DecimalValidator(edit));
        edit->setPlaceholderText(tr("ohms"));
        edit->setToolTip(tr("The resistance of the shunt in ohms"));
        input = edit;
    }
    input->show();
    // Already in its cell, so the caption and the tab order fit as well.
    if (grid->indexOf(input) >= 0)
        return;
    auto* caption = form.widget<QLabel>(QStringLiteral("shuntTypeLabel"));
    caption->setText(model ? QStringLiteral("Model") : QStringLiteral("Resistance"));
    // The buddy is what captionOf searches for, so a message about the input names it "Model" or
    // "Resistance", whichever is shown.
    caption->setBuddy(input);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    // The input goes into the row of its caption, so the form may move that row without a change
    // here; the column is fixed.
    grid->getItemPosition(grid->indexOf(caption), &row, &column, &rowSpan, &columnSpan);
    grid->addWidget(input, row, 1);
    // Made after the form was loaded, it would otherwise be the last stop of the Tab key.
    QWidget::setTabOrder(form.widget<QComboBox>(manufacturerBox), input);
}

void TestDetailsDialogHandler::setShuntInputsVisible(bool visible)
{
    FormProxy form(m_testEquipmentForm);
    setVisibleWithCaption(m_testEquipmentForm, form.widget<QLineEdit>(QStringLiteral("shuntCalibrationDueDateEdit")),
                          visible);
    setVisibleWithCaption(m_testEquipmentForm, form.widget<QLineEdit>(QStringLiteral("shuntSerialNumberEdit")), visible);
    // Set on its own instead of through setVisibleWithCaption, because the buddy of this label
    // changes with the kind of shunt.
    form.setVisible(QStringLiteral("shuntTypeLabel"), visible);
    // Of the model box and the resistance edit only the one in the layout is shown.
    const auto* grid = form.widget<QGridLayout>(QStringLiteral("shuntGridLayout"));
    for (const QString& name : {shuntModelBox, shuntResistanceEdit})
        if (QWidget* input = m_testEquipmentForm->findChild<QWidget*>(name))
            input->setVisible(visible && grid->indexOf(input) >= 0);
}

// ---- plain text forms ----

// The fields copied one to one, without a rule: visit(form, name, multi-line, field of a record).
// The equipment's texts and the report reference are shown with the rest of their forms.
template <typename Visit>
void TestDetailsDialogHandler::forEachTextField(Visit visit) const
{
    // One table serves setTextFields and readTexts, so a field added here is shown, stored and
    // counted in the text size without further code. Each accessor returns a reference that is
    // const for a const record and writable otherwise, which lets the same line read and write.
    // The flag must match the widget: true for a QPlainTextEdit, false for a QLineEdit.
    visit(m_instrumentationDetailsForm, "measurementSetupEdit", true,
          [](auto& d) -> auto& { return d.instrumentationDetails.measurementSetup; });
    visit(m_laboratoryDetailsForm, "labNameEdit", false, [](auto& d) -> auto& { return d.laboratoryDetails.labName; });
    visit(m_laboratoryDetailsForm, "labAddressEdit", true,
          [](auto& d) -> auto& { return d.laboratoryDetails.labAddress; });
    visit(m_laboratoryDetailsForm, "labSiteEdit", true, [](auto& d) -> auto& { return d.laboratoryDetails.labSite; });
    visit(m_laboratoryDetailsForm, "testOfficersEdit", true,
          [](auto& d) -> auto& { return d.laboratoryDetails.testOfficers; });
    visit(m_applianceDetailsForm, "brandEdit", false, [](auto& d) -> auto& { return d.applianceDetails.brand; });
    visit(m_applianceDetailsForm, "modelEdit", false, [](auto& d) -> auto& { return d.applianceDetails.model; });
    visit(m_applianceDetailsForm, "typeEdit", false, [](auto& d) -> auto& { return d.applianceDetails.type; });
    visit(m_applianceDetailsForm, "serialNumberEdit", false,
          [](auto& d) -> auto& { return d.applianceDetails.serialNumber; });
    visit(m_applianceDetailsForm, "productDescriptionEdit", true,
          [](auto& d) -> auto& { return d.applianceDetails.productDescription; });
    visit(m_applianceDetailsForm, "manufacturerDetailsEdit", true,
          [](auto& d) -> auto& { return d.applianceDetails.manufacturerDetails; });
    visit(m_applianceDetailsForm, "sourceForProductModesEdit", true,
          [](auto& d) -> auto& { return d.applianceDetails.sourceForProductModes; });
    visit(m_productModeDetailsForm, "nameEdit", false, [](auto& d) -> auto& { return d.productModeDetails.name; });
    visit(m_productModeDetailsForm, "configurationDescriptionEdit", true,
          [](auto& d) -> auto& { return d.productModeDetails.configurationDescription; });
}

void TestDetailsDialogHandler::setTextFields(const TestDetails& details)
{
    forEachTextField([&details](QWidget* form, const char* name, bool multiLine, auto field) {
        FormProxy proxy(form);
        if (multiLine) {
            wrapLongRunsAnywhere(proxy.widget<QPlainTextEdit>(QString::fromLatin1(name)), field(details));
            proxy.setPlainText(QString::fromLatin1(name), field(details));
        } else {
            proxy.setLineEditText(QString::fromLatin1(name), field(details));
        }
    });
}

// Reads the texts of all pages. If field and text are given, the text is used in place of what
// that field holds, which is how storedTextSize tries out an entry before it is in the widget.
void TestDetailsDialogHandler::readTexts(TestDetails& details, const QWidget* field, const QString* text) const
{
    const auto read = [field, text](QWidget* form, const QString& name) {
        QWidget* widget = FormProxy(form).widget<QWidget>(name);
        // The text of an editable box lives in its line edit, so that is the widget compared with
        // field and read. A box that is not editable has none, and the read ends in the error
        // below.
        if (auto* box = qobject_cast<QComboBox*>(widget))
            widget = box->lineEdit();
        // The test for text keeps an ordinary read, where both pointers are null, from
        // dereferencing null when the widget is null too.
        if (widget == field && text)
            return *text;
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            return plain->toPlainText();
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            return line->text();
        THROW_ERROR(QStringLiteral("'%1' holds no text").arg(name));
    };
    details.reportReference = read(m_testDetailsForm, QStringLiteral("reportReferenceEdit"));
    model::TestEquipmentDetails& equipment = details.instrumentationDetails.testEquipmentDetails;
    equipment.powermeterCalibrationDueDate = read(m_testEquipmentForm, QStringLiteral("powermeterCalibrationDueDateEdit"));
    equipment.shuntManufacturer = read(m_testEquipmentForm, manufacturerBox);
    equipment.shuntSerialNumber = read(m_testEquipmentForm, QStringLiteral("shuntSerialNumberEdit"));
    equipment.shuntCalibrationDueDate = read(m_testEquipmentForm, QStringLiteral("shuntCalibrationDueDateEdit"));
    forEachTextField([&details, &read](QWidget* form, const char* name, bool, auto fieldOf) {
        fieldOf(details) = read(form, QString::fromLatin1(name));
    });
}

} // namespace didarad::view
