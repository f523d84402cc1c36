/*
 * Shows the codec and file-list options for exported calls as radio buttons and a check box. The
 * constructor builds them and calls Load, which maps the stored strings to buttons; Apply maps the
 * buttons back to strings and saves. The two mappings must stay in step, since a codec or format
 * known to only one of them would come back as the last choice of its group.
 */
#include "ui/WavExportSettingsPPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <boost/algorithm/string/predicate.hpp>
#include <exception>

#include "audio/WavExportSettings.h"
#include "settings/XMLSettings.h"

WavExportSettingsPPage::WavExportSettingsPPage(XMLSettings& config, QWidget* parent)
    : QWidget(parent), m_config(config) {
    setObjectName(QStringLiteral("WavExportSettingsPPage"));
    setWindowTitle(QStringLiteral("Export"));

    auto* codecs = new QGroupBox(QStringLiteral("Compression CODEC:"), this);
    m_pcm = new QRadioButton(QStringLiteral("PCM"), codecs);
    m_adpcm = new QRadioButton(QStringLiteral("ADPCM"), codecs);
    m_gsm = new QRadioButton(QStringLiteral("GSM610"), codecs);
    auto* codecLayout = new QVBoxLayout(codecs);
    codecLayout->addWidget(m_pcm);
    codecLayout->addWidget(m_adpcm);
    codecLayout->addWidget(m_gsm);

    m_generate = new QCheckBox(QStringLiteral("Generate file list."), this);
    m_formatLabel = new QLabel(QStringLiteral("Format: "), this);
    m_text = new QRadioButton(QStringLiteral("Plain Text"), this);
    m_csv = new QRadioButton(QStringLiteral("Comma Delimited"), this);
    m_report = new QRadioButton(QStringLiteral("Report"), this);
    // Hidden, yet still a member of the format group: it can hold a stored format that has no
    // visible button, and choosing Plain Text or Comma Delimited clears it.
    m_report->hide();
    auto* formats = new QButtonGroup(this);  // apart from the codecs' buttons
    formats->addButton(m_text);
    formats->addButton(m_csv);
    formats->addButton(m_report);
    auto* formatLayout = new QHBoxLayout;
    formatLayout->addWidget(m_formatLabel);
    formatLayout->addWidget(m_text);
    formatLayout->addWidget(m_csv);
    formatLayout->addWidget(m_report);
    formatLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(codecs);
    layout->addWidget(m_generate);
    layout->addLayout(formatLayout);
    layout->addStretch();

    connect(m_generate, &QCheckBox::toggled, this, &WavExportSettingsPPage::UpdateEnabling);
    Load();
}

void WavExportSettingsPPage::Load() {
    const WavExportSettings settings = WavExportSettings::Read(m_config);
    // Case is ignored, so "pcm" selects PCM. Any other unknown text falls to GSM610, which Apply
    // then writes in its place.
    if (boost::iequals(settings.codec, "PCM"))
        m_pcm->setChecked(true);
    else if (boost::iequals(settings.codec, "ADPCM"))
        m_adpcm->setChecked(true);
    else
        m_gsm->setChecked(true);
    m_generate->setChecked(settings.generateReport);
    // A format other than TEXT or CSV checks the hidden button, so the page shows neither visible
    // format as chosen.
    if (boost::iequals(settings.reportFormat, "TEXT"))
        m_text->setChecked(true);
    else if (boost::iequals(settings.reportFormat, "CSV"))
        m_csv->setChecked(true);
    else
        m_report->setChecked(true);
    // Called directly because toggled stays silent when the stored value is false, the state the
    // new box already has; the format controls would otherwise remain enabled.
    UpdateEnabling();
}

void WavExportSettingsPPage::UpdateEnabling() {
    const bool report = m_generate->isChecked();
    // The casts give the braced list a single element type, without which the loop would not
    // compile for a mix of labels and buttons.
    for (QWidget* control : {static_cast<QWidget*>(m_formatLabel), static_cast<QWidget*>(m_text),
                             static_cast<QWidget*>(m_csv), static_cast<QWidget*>(m_report)})
        control->setEnabled(report);
}

bool WavExportSettingsPPage::Apply() {
    // The last arm of each choice mirrors the else branch in Load. A stored "csv" therefore comes
    // back as "CSV", and an untouched hidden button as "CRYSTAL".
    const char* codec = m_pcm->isChecked() ? "PCM" : m_adpcm->isChecked() ? "ADPCM" : "GSM610";
    const char* format = m_text->isChecked() ? "TEXT" : m_csv->isChecked() ? "CSV" : "CRYSTAL";
    try {
        m_config.PutString(WavExportSettings::kCodecKey, codec);
        m_config.PutBool(WavExportSettings::kGenerateReportKey, m_generate->isChecked());
        m_config.PutString(WavExportSettings::kReportFormatKey, format);
        m_config.Save();
        return true;
    } catch (const std::exception&) {
        return false;  // the settings file logged why
    }
}
