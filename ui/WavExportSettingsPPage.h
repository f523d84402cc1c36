#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QRadioButton;
class XMLSettings;

// The "Export" page of the settings sheet: the coding of exported calls and the call-list
// report of an export of several calls, kept in the user's configuration.
class WavExportSettingsPPage : public QWidget {
    Q_OBJECT
public:
    explicit WavExportSettingsPPage(XMLSettings& config, QWidget* parent = nullptr);

    // Writes the page's keys and saves the file. False when saving failed (the file logs why).
    bool Apply();

    QRadioButton* PcmButton() const { return m_pcm; }
    QRadioButton* AdpcmButton() const { return m_adpcm; }
    QRadioButton* GsmButton() const { return m_gsm; }
    QCheckBox* GenerateReportBox() const { return m_generate; }
    QRadioButton* TextButton() const { return m_text; }
    QRadioButton* CsvButton() const { return m_csv; }
    // Hidden: the form of report this program does not write.
    QRadioButton* ReportButton() const { return m_report; }

private:
    void Load();
    void UpdateEnabling();

    XMLSettings& m_config;
    QRadioButton* m_pcm;
    QRadioButton* m_adpcm;
    QRadioButton* m_gsm;
    QCheckBox* m_generate;
    QLabel* m_formatLabel;
    QRadioButton* m_text;
    QRadioButton* m_csv;
    QRadioButton* m_report;
};
