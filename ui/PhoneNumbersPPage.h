#pragma once

#include <QLineEdit>
#include <QWidget>

class QCheckBox;
class QComboBox;
class XMLSettings;

// The "Numbering Plan" page of the settings sheet: the country, its number lengths and
// prefixes, the dial-out prefix and whether the recorder's direction hint counts. Kept in the
// global settings; the call direction rules are built from it.
class PhoneNumbersPPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kResource = 513;

    // Takes digits and hyphens: one number or a range "a-b".
    class RangeEdit : public QLineEdit {
    public:
        explicit RangeEdit(QWidget* parent = nullptr);
    };
    // Takes digits, commas and hyphens: choices of a dial-out prefix.
    class ChoiceEdit : public QLineEdit {
    public:
        explicit ChoiceEdit(QWidget* parent = nullptr);
    };

    explicit PhoneNumbersPPage(XMLSettings& settings, QWidget* parent = nullptr);

    // Checks the entries in order; at the first fault shows its message, puts the focus on the
    // box and returns false. With "Scan and fix library." checked, asks whether to go on.
    bool Validate();
    // Writes the page's keys and saves the file. False when saving failed (the file logs why).
    bool Apply();
    // The person asked for the index to be built again under the new plan.
    bool RebuildRequested() const;

    QComboBox* CountryBox() const { return m_country; }
    QLineEdit* LongDistanceEdit() const { return m_longDistance; }
    QLineEdit* InternationalEdit() const { return m_international; }
    QLineEdit* LocalDigitsEdit() const { return m_localDigits; }
    QLineEdit* CallerIdEdit() const { return m_callerId; }
    QCheckBox* UsesPrefixBox() const { return m_usesPrefix; }
    QLineEdit* PrefixEdit() const { return m_prefix; }
    QCheckBox* IgnoreHintBox() const { return m_ignoreHint; }
    QCheckBox* RebuildBox() const { return m_rebuild; }

private:
    void Load();
    // The selected country's numbers and which of the four boxes may be edited.
    void ApplyPreset();
    bool Refuse(QLineEdit* box, int message);

    XMLSettings& m_settings;
    QComboBox* m_country;
    QLineEdit* m_longDistance;
    QLineEdit* m_international;
    RangeEdit* m_localDigits;
    RangeEdit* m_callerId;
    QCheckBox* m_usesPrefix;
    ChoiceEdit* m_prefix;
    QCheckBox* m_ignoreHint;
    QCheckBox* m_rebuild;
};
