/*
 * Shows the numbering plan settings as a form, checks the entries and writes them back. The
 * constructor builds the boxes, fills them through Load and only then connects the signals.
 * Choosing a country runs ApplyPreset, which fills and locks the number boxes, or leaves them all
 * open when there is no preset. Validate has to come before Apply, which checks nothing itself.
 * RebuildRequested reports whether a library scan was asked for; the page does not carry it out.
 */
#include "PhoneNumbersPPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <exception>

#include "core/StringTable.h"
#include "settings/DialingPlan.h"
#include "settings/XMLSettings.h"

namespace {

// String table numbers of the country names. They are also the item data of the country box, so
// Validate can recognise the custom entry without comparing names.
constexpr int kUnitedStates = 348;
constexpr int kCanada = 349;
constexpr int kGuatemala = 350;
constexpr int kUnitedKingdom = 351;
constexpr int kCustom = 352;  // the page's one country without a preset
constexpr int kInvalidChoices = 353;
constexpr int kInvalidRange = 354;
constexpr int kScanMayTakeMinutes = 400;

QString Text(int id) {
    return QString::fromStdString(LoadString(id));
}

// The characters land inside the brackets of a regular expression, so a literal hyphen must come
// escaped, as in [0-9\-]*. This limits which characters can be typed, not their arrangement: 5--7
// passes, so the form needs a check of its own.
QValidator* Accepting(const char* characters, QObject* parent) {
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[%1]*").arg(QLatin1String(characters))), parent);
}

QString Setting(const XMLSettings& settings, const char* key) {
    return QString::fromStdString(settings.GetString(key, ""));
}

void Put(XMLSettings& settings, const char* key, const QLineEdit* box) {
    settings.PutString(key, box->text().trimmed().toStdString());
}

}  // namespace

PhoneNumbersPPage::RangeEdit::RangeEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(Accepting("0-9\\-", this));
}

PhoneNumbersPPage::ChoiceEdit::ChoiceEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(Accepting("0-9,\\-", this));
}

PhoneNumbersPPage::PhoneNumbersPPage(XMLSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName(QStringLiteral("PhoneNumbersPPage"));
    setWindowTitle(QStringLiteral("Numbering Plan"));

    m_country = new QComboBox(this);
    m_longDistance = new QLineEdit(this);
    m_longDistance->setValidator(Accepting("0-9", m_longDistance));
    m_international = new QLineEdit(this);
    m_international->setValidator(Accepting("0-9", m_international));
    m_localDigits = new RangeEdit(this);
    m_callerId = new RangeEdit(this);
    m_usesPrefix =
        new QCheckBox(QStringLiteral("This location uses a prefix for dialing out."), this);
    m_prefix = new ChoiceEdit(this);
    m_ignoreHint = new QCheckBox(
        QStringLiteral("Ignore the call direction given by the recording system (not recommended)"),
        this);
    m_rebuild = new QCheckBox(QStringLiteral("Scan and fix library."), this);

    auto* national = new QGroupBox(QStringLiteral("National Numbering Plan"), this);
    auto* nationalLayout = new QFormLayout(national);
    nationalLayout->addRow(QStringLiteral("Country:"), m_country);
    nationalLayout->addRow(QStringLiteral("Long distance prefix:"), m_longDistance);
    nationalLayout->addRow(QStringLiteral("International prefix:"), m_international);
    nationalLayout->addRow(QStringLiteral("Minimum number of digits for local calls:"),
                           m_localDigits);
    nationalLayout->addRow(QStringLiteral("For Caller ID:"), m_callerId);
    auto* privatePlan = new QGroupBox(QStringLiteral("Private Numbering Plan"), this);
    auto* privateLayout = new QFormLayout(privatePlan);
    privateLayout->addRow(m_usesPrefix);
    privateLayout->addRow(QStringLiteral("Prefix:"), m_prefix);
    auto* direction = new QGroupBox(QStringLiteral("Call Direction"), this);
    auto* directionLayout = new QVBoxLayout(direction);
    directionLayout->addWidget(m_ignoreHint);
    directionLayout->addWidget(m_rebuild);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(national);
    layout->addWidget(privatePlan);
    layout->addWidget(direction);
    layout->addStretch();

    // In the list's sorted order, each with its string number.
    for (const int id : {kCustom, kCanada, kGuatemala, kUnitedKingdom, kUnitedStates})
        m_country->addItem(Text(id), id);

    // Load runs before the connections exist, so the values it sets trigger nothing here; it calls
    // ApplyPreset and enables the prefix box itself.
    Load();
    connect(m_country, &QComboBox::currentIndexChanged, this, [this] { ApplyPreset(); });
    connect(m_usesPrefix, &QCheckBox::toggled, m_prefix, &QWidget::setEnabled);
}

void PhoneNumbersPPage::Load() {
    const QString country = Setting(m_settings, dialing_plan::kCountryKey);
    // The fallback when the setting is empty or matches no item. A stored value matches the first
    // item that begins with it, in any letter case, so a shortened name is found too.
    int selected = m_country->findData(kUnitedStates);
    if (!country.isEmpty()) {
        for (int row = 0; row < m_country->count(); ++row) {
            if (m_country->itemText(row).startsWith(country, Qt::CaseInsensitive)) {
                selected = row;
                break;
            }
        }
    }
    m_country->setCurrentIndex(selected);
    m_longDistance->setText(Setting(m_settings, dialing_plan::kLongDistancePrefixKey));
    m_international->setText(Setting(m_settings, dialing_plan::kInternationalPrefixKey));
    m_localDigits->setText(Setting(m_settings, dialing_plan::kLocalCallLengthKey));
    m_callerId->setText(Setting(m_settings, dialing_plan::kCallerIdLengthKey).trimmed());
    const QString prefix = Setting(m_settings, dialing_plan::kDialoutPrefixKey);
    m_prefix->setText(prefix);
    // The check box has no key of its own: a stored prefix means ticked, an empty one unticked,
    // and Apply writes an empty prefix when it is unticked.
    m_usesPrefix->setChecked(!prefix.isEmpty());
    m_ignoreHint->setChecked(m_settings.GetBool(dialing_plan::kIgnoreCallDirPrefixKey, false));
    ApplyPreset();
    m_prefix->setEnabled(m_usesPrefix->isChecked());
}

void PhoneNumbersPPage::ApplyPreset() {
    const QList<QLineEdit*> boxes = {m_longDistance, m_international, m_localDigits, m_callerId};
    const auto* preset = dialing_plan::PresetFor(m_country->currentText().toStdString());
    if (!preset) {  // custom: the numbers as they are, all editable
        for (QLineEdit* box : boxes)
            box->setEnabled(true);
        return;
    }
    m_longDistance->setText(QLatin1String(preset->longDistancePrefix));
    m_international->setText(QLatin1String(preset->internationalPrefix));
    m_localDigits->setText(QLatin1String(preset->localCallLength));
    m_callerId->setText(QLatin1String(preset->callerIdLength));
    // Under a preset only the local length can be open, and just where the preset allows it; the
    // other three boxes are locked.
    for (QLineEdit* box : boxes)
        box->setEnabled(box == m_localDigits && preset->localLengthEditable);
}

// The result is always false, so a check can report its fault and leave Validate in one statement.
// The focus moves once the message is closed.
bool PhoneNumbersPPage::Refuse(QLineEdit* box, int message) {
    QMessageBox::critical(this, windowTitle(), Text(message));
    box->setFocus();
    return false;
}

bool PhoneNumbersPPage::Validate() {
    // An unticked box skips this check, since Apply then saves an empty prefix whatever the text
    // is.
    if (m_usesPrefix->isChecked() && !dialing_plan::IsChoiceList(m_prefix->text().toStdString()))
        return Refuse(m_prefix, kInvalidChoices);
    // The custom entry has no preset numbers, so both lengths must be valid ranges; the first that
    // fails gets the message and the focus.
    if (m_country->currentData().toInt() == kCustom) {
        for (QLineEdit* box : {m_localDigits, m_callerId})
            if (!dialing_plan::IsRange(box->text().toStdString()))
                return Refuse(box, kInvalidRange);
    }
    // Asked last, so the question appears only once the entries have passed. Cancel returns false
    // just as a fault does, with nothing written yet.
    if (m_rebuild->isChecked() &&
        QMessageBox::question(this, windowTitle(), Text(kScanMayTakeMinutes),
                              QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Ok) != QMessageBox::Ok)
        return false;
    return true;
}

bool PhoneNumbersPPage::Apply() {
    try {
        // Stored as the shown text, which Load compares with the items. If a name in the string
        // table changes so that it no longer begins with the stored text, Load falls back to the
        // United States.
        m_settings.PutString(dialing_plan::kCountryKey, m_country->currentText().toStdString());
        Put(m_settings, dialing_plan::kLongDistancePrefixKey, m_longDistance);
        Put(m_settings, dialing_plan::kInternationalPrefixKey, m_international);
        Put(m_settings, dialing_plan::kLocalCallLengthKey, m_localDigits);
        Put(m_settings, dialing_plan::kCallerIdLengthKey, m_callerId);
        m_settings.PutString(dialing_plan::kDialoutPrefixKey,
                             m_usesPrefix->isChecked() ? m_prefix->text().toStdString() : "");
        m_settings.PutBool(dialing_plan::kIgnoreCallDirPrefixKey, m_ignoreHint->isChecked());
        // All keys are put first and saved by this one call; a std::exception from any step
        // becomes a false result.
        m_settings.Save();
        return true;
    } catch (const std::exception&) {
        return false;  // the settings file logged why
    }
}

// The tick is neither loaded nor saved, so it lasts only as long as this page object.
bool PhoneNumbersPPage::RebuildRequested() const {
    return m_rebuild->isChecked();
}
