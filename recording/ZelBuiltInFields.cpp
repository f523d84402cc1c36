/*
 * Pairs string-table ids with the keys that locate each value and hands the ordered list out by
 * reference. The first call fills the list and later callers share it, so the display texts keep
 * the wording LoadString gave at that moment.
 */
#include "recording/ZelBuiltInFields.h"

#include "core/QmLogger.h"
#include "core/StringTable.h"

namespace {

std::vector<ZelBuiltInField> LoadBuiltInFields() {
    MainLog()->Log("App - Loading built-in fields.\n");
    static const std::pair<int, const char*> kFields[] = {
        {101, "Header.<xmlattr>.encrypted"},
        {113, "Header.<xmlattr>.important"},
        {111, "<Unanswered>"},
        {166, "[N001]"},
        {106, "Header.<xmlattr>.called_party"},
        {116, "Header.<xmlattr>.terminal_id"},
        {109, "Header.<xmlattr>.direction"},
        {104, "Header.<xmlattr>.caller_id"},
        {115, "Header.<xmlattr>.time"},
        {110, "Header.<xmlattr>.duration"},
        {112, "Header.<xmlattr>.ring_time"},
        {103, "<FileName>"},
        {120, "Comment"},
        {118, "Bookmark"},
        {121, "Score"},
        {117, "Header.<xmlattr>.system"},
        {124, "<FullFileName>"},
        {125, "<FolderName>"},
        {126, "<CreateDate>"},
        {127, "<ChangeDate>"},
        {131, "<FileSize>"},
    };
    std::vector<ZelBuiltInField> fields;
    for (const auto& [textId, key] : kFields)
        fields.push_back({textId, key, LoadString(textId)});
    return fields;
}

}  // namespace

const std::vector<ZelBuiltInField>& BuiltInCallFields() {
    // A function-local static is initialised once, even when several threads make the first call
    // together; a throw while filling it lets the next call try again.
    static const std::vector<ZelBuiltInField> fields = LoadBuiltInFields();
    return fields;
}
