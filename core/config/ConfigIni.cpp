/*
 * Loads the display and detection settings by walking one table, in which each row holds a key,
 * its default text and the function that stores its value. The constructor runs the whole load, so
 * an instance is complete before anyone can read it. Each text is cut to the length limit, checked
 * against the range table when its key has a row there, replaced by the default if it fails, and
 * only then stored. A new key therefore needs a row in kKeys, and a numeric one also a row in
 * kRanges, or its value goes unchecked.
 */
#include "core/config/ConfigIni.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/config/SettingCheck.h"

#include "core/util/FileUtil.h"
#include "core/util/Util.h"
#include "platform/os/format.h"
#include "platform/os/profile.h"

namespace {

// Longest value the reader keeps, as the program's 1024-character buffer did.
constexpr size_t kMaxValueLength = 1023;

// Used only by the apply functions of keys that have a range row, so the text has passed the range
// check or is the row's default.
float ToFloat(const std::string& text) {
    return static_cast<float>(pv::ParseDouble(text, 0.0));
}

// One key of the file, in reading order; the written ones are also the
// defaults of a new file, in the same order.
struct KEY {
    const char* section;
    const char* key;
    // Serves as the text of a new file, as the value of a missing key and as the replacement for a
    // rejected one. Load does not check the replacement again, so it has to lie inside the key's
    // own range.
    const char* defaultText;
    // False keeps the key out of a new file; it is still read, and takes its default until someone
    // adds it by hand.
    bool bWritten;
    // A plain function pointer, so the lambdas in the table cannot capture anything and receive
    // the target object as an argument.
    void (*apply)(CConfigIni& ini, const std::string& value);
};

// Packs red into the lowest byte, green above it and blue above that: "238,118,41" gives 0xEE,
// 0x76 and 0x29, stored as 0x002976EE. The mask keeps a component from spilling into its
// neighbour's byte, so 300 becomes 44 instead of being limited to 255.
void ApplyHighlight(CConfigIni& ini, const std::string& value) {
    std::vector<std::string> items;
    SplitString(value, ',', items);
    int rgb[3] = {0, 0, 0};  // missing components count as 0
    for (size_t i = 0; i < 3 && i < items.size(); ++i)
        rgb[i] = pv::ParseInt(items[i]) & 0xFF;
    ini.m_clrHighlight = static_cast<uint32_t>(rgb[0]) | static_cast<uint32_t>(rgb[1]) << 8 |
                         static_cast<uint32_t>(rgb[2]) << 16;
}

// Item 2*i is a word and item 2*i+1 its size, so the default text gives "Orvane Heat", "Check" and
// "Point", each with size 40, and the joined title "Orvane Heat Check Point".
void ApplyTitle(CConfigIni& ini, const std::string& value) {
    std::vector<std::string> items;
    SplitString(value, ',', items);
    // Word and size pairs fill the three records; pairs beyond them are ignored.
    for (size_t i = 0; i < 3; ++i) {
        // Starting from an empty record leaves a missing word empty and a missing size 0, for
        // instance when the list ends after a word.
        ini.m_aTitle[i] = CConfigIni::TITLE_WORD();
        if (2 * i < items.size())
            ini.m_aTitle[i].strWord = items[2 * i];
        if (2 * i + 1 < items.size())
            ini.m_aTitle[i].nSize = pv::ParseInt(items[2 * i + 1]);
    }
    // Both separating spaces are part of the format, so a title with fewer than three words keeps
    // them at its end.
    ini.m_strProgramTitle =
        pv::StrFormat("%s %s %s", ini.m_aTitle[0].strWord.c_str(), ini.m_aTitle[1].strWord.c_str(),
                      ini.m_aTitle[2].strWord.c_str());
}

const char* const kGeneral = "GENERAL";
const char* const kDetection = "DETECTION";
const char* const kBlackbody = "BLACKBODY_CONFIG_8.1MM";

// Every row is applied on each load, so the defaults here override the initial values in the
// class: without a MAX_LIST_COUNT key the member goes from 10000 to 2000.
const KEY kKeys[] = {
    {kGeneral, "UPDATE_FRAME", "0.001", true,
     [](CConfigIni& c, const std::string& v) { c.m_fUpdateFrame = ToFloat(v); }},
    {kGeneral, "BB_OFFSET_VALUE", "0.8", true,
     [](CConfigIni& c, const std::string& v) { c.m_fBBOffsetValue = ToFloat(v); }},
    {kGeneral, "KEEP_DRAW_TEMP", "3000", true,
     [](CConfigIni& c, const std::string& v) { c.m_nKeepDrawTemp = pv::ParseInt(v); }},
    {kGeneral, "BLUR_KEEP_TICK_TIME", "100", true,
     [](CConfigIni& c, const std::string& v) { c.m_nBlurKeepTickTime = pv::ParseInt(v); }},
    {kGeneral, "DEBUG_VIEW", "0", false,
     [](CConfigIni& c, const std::string& v) { c.m_nDebugView = pv::ParseInt(v); }},
    {kGeneral, "ADMIN", "0", false,
     [](CConfigIni& c, const std::string& v) { c.m_nAdmin = pv::ParseInt(v); }},
    {kGeneral, "NO_ADD_BAKC", "0", false,
     [](CConfigIni& c, const std::string& v) { c.m_nNoAddBakc = pv::ParseInt(v); }},
    {kGeneral, "FIX_BASE_TEMP", "34.0", true,
     [](CConfigIni& c, const std::string& v) { c.m_fFixBaseTemp = ToFloat(v); }},
    {kGeneral, "CUTLINE_MINTEMP", "30.0", true,
     [](CConfigIni& c, const std::string& v) { c.m_fCutlineMinTemp = ToFloat(v); }},
    {kGeneral, "CUTLINE_MAXTEMP", "42.0", true,
     [](CConfigIni& c, const std::string& v) { c.m_fCutlineMaxTemp = ToFloat(v); }},
    {kGeneral, "MAX_LIST_COUNT", "2000", true,
     [](CConfigIni& c, const std::string& v) { c.m_nMaxListCount = pv::ParseInt(v); }},
    {kGeneral, "LIST_DEL_THRESHOLD_TIME", "600000", true,
     [](CConfigIni& c, const std::string& v) { c.m_nListDelThresholdTime = pv::ParseInt(v); }},
    {kGeneral, "LIST_KEEP_COUNT", "200", true,
     [](CConfigIni& c, const std::string& v) { c.m_nListKeepCount = pv::ParseInt(v); }},
    {kGeneral, "HIGHLIGHT_RGBCOLOR", "238,118,41", true, ApplyHighlight},
    {kGeneral, "PROGRAM_TITLE", "Orvane Heat,40,Check,40,Point,40", true, ApplyTitle},
    {kGeneral, "USB_CAM_NAME", "USB 3.0-Cam", false,
     [](CConfigIni& c, const std::string& v) { c.m_strUsbCamName = v; }},
    {kDetection, "IGNORE_WIDTH_RATIO", "0.30", true,
     [](CConfigIni& c, const std::string& v) { c.m_fIgnoreWidthRatio = ToFloat(v); }},
    {kDetection, "IGNORE_HEIGHT_RATIO", "0.45", true,
     [](CConfigIni& c, const std::string& v) { c.m_fIgnoreHeightRatio = ToFloat(v); }},
    {kDetection, "RADIUS_OFFSETX", "30", true,
     [](CConfigIni& c, const std::string& v) { c.m_nRadiusOffsetX = pv::ParseInt(v); }},
    {kDetection, "RADIUS_OFFSETY", "20", true,
     [](CConfigIni& c, const std::string& v) { c.m_nRadiusOffsetY = pv::ParseInt(v); }},
    {kBlackbody, "BB_1M", "38", true,
     [](CConfigIni& c, const std::string& v) { c.m_aBBLevel[0] = pv::ParseInt(v); }},
    {kBlackbody, "BB_2M", "18", true,
     [](CConfigIni& c, const std::string& v) { c.m_aBBLevel[1] = pv::ParseInt(v); }},
    {kBlackbody, "BB_3M", "12", true,
     [](CConfigIni& c, const std::string& v) { c.m_aBBLevel[2] = pv::ParseInt(v); }},
    {kBlackbody, "BB_4M", "8", true,
     [](CConfigIni& c, const std::string& v) { c.m_aBBLevel[3] = pv::ParseInt(v); }},
    {kBlackbody, "TARGET_1M", "35.4", true,
     [](CConfigIni& c, const std::string& v) { c.m_aBBTarget[0] = ToFloat(v); }},
    {kBlackbody, "TARGET_2M", "36.4", true,
     [](CConfigIni& c, const std::string& v) { c.m_aBBTarget[1] = ToFloat(v); }},
    {kBlackbody, "TARGET_3M", "37.0", true,
     [](CConfigIni& c, const std::string& v) { c.m_aBBTarget[2] = ToFloat(v); }},
    {kBlackbody, "TARGET_4M", "37.5", true,
     [](CConfigIni& c, const std::string& v) { c.m_aBBTarget[3] = ToFloat(v); }},
};

// What the code can use of each numeric key; a value outside reads as the
// key's default.
struct RANGE {
    // Looked up without the section, so a numeric key name must be unique across all sections.
    const char* key;
    // Both ends are allowed values.
    double low, high;
};
// HIGHLIGHT_RGBCOLOR, PROGRAM_TITLE and USB_CAM_NAME have no row because their texts are not
// single numbers. The INT_MIN to INT_MAX rows still do work: they turn away text that is no number
// and numbers that do not fit an int.
const RANGE kRanges[] = {
    {"UPDATE_FRAME", 0.0, 1.0},
    {"BB_OFFSET_VALUE", -20.0, 20.0},
    {"KEEP_DRAW_TEMP", 0, 86400000},
    {"BLUR_KEEP_TICK_TIME", 0, 86400000},
    {"DEBUG_VIEW", INT_MIN, INT_MAX},
    {"ADMIN", INT_MIN, INT_MAX},
    {"NO_ADD_BAKC", INT_MIN, INT_MAX},
    {"FIX_BASE_TEMP", -20.0, 120.0},
    {"CUTLINE_MINTEMP", -20.0, 650.0},
    {"CUTLINE_MAXTEMP", -20.0, 650.0},
    {"MAX_LIST_COUNT", 1, 1000000},
    {"LIST_DEL_THRESHOLD_TIME", 0, 86400000},
    {"LIST_KEEP_COUNT", 0, 1000000},
    {"IGNORE_WIDTH_RATIO", 0.0, 1.0},
    {"IGNORE_HEIGHT_RATIO", 0.0, 1.0},
    {"RADIUS_OFFSETX", -10000, 10000},
    {"RADIUS_OFFSETY", -10000, 10000},
    {"BB_1M", 1, 10000},
    {"BB_2M", 1, 10000},
    {"BB_3M", 1, 10000},
    {"BB_4M", 1, 10000},
    {"TARGET_1M", -20.0, 650.0},
    {"TARGET_2M", -20.0, 650.0},
    {"TARGET_3M", -20.0, 650.0},
    {"TARGET_4M", -20.0, 650.0},
};

// Compares the characters, since equal literals in the two tables need not share an address. Null
// means that the key has no range and its text is used as read.
const RANGE* RangeOf(const char* key) {
    for (const RANGE& r : kRanges) {
        if (std::strcmp(r.key, key) == 0)
            return &r;
    }
    return nullptr;
}

}  // namespace

// The local static is built once even when several threads call first; the others wait until its
// constructor, and with it the load, has finished.
CConfigIni& CConfigIni::GetInstance() {
    // Directory and file name are joined without a separator, so the directory has to end with
    // one.
    static CConfigIni instance(
        pv::StrFormat("%s%s", CFileUtil::GetInstance().GetModuleDir().c_str(), "Config.ini"));
    return instance;
}

// The path is set in the initialiser list because Load already uses it.
CConfigIni::CConfigIni(const std::string& path) : m_strPath(path) {
    Load();
}

std::string CConfigIni::Read(const pv::ProfileFile& file, const char* section, const char* key,
                             const char* defaultText) {
    std::string value = file.Read(section, key, defaultText);
    // The limit counts bytes, not characters, and is applied before the range check, which sees
    // only the shortened text.
    if (value.size() > kMaxValueLength)
        value.resize(kMaxValueLength);
    return value;
}

void CConfigIni::Load() {
    // A folder of that name counts as a missing file; writing then fails and
    // every key reads its default.
    std::error_code ec;
    // With an error code the call does not throw; a path that cannot be examined gives false and
    // is handled like a missing file.
    if (!std::filesystem::is_regular_file(m_strPath, ec))
        WriteDefaults();
    // Read once: a large file would otherwise be parsed again for every key.
    const pv::ProfileFile file(m_strPath);
    for (const KEY& k : kKeys) {
        std::string value = Read(file, k.section, k.key, k.defaultText);
        const RANGE* r = RangeOf(k.key);
        // The null test comes first, so text keys skip the check. MAX_LIST_COUNT=0 lies below its
        // minimum of 1: it is logged and "2000" is applied instead. An empty value is no number
        // and ends the same way.
        if (r && !CheckSetting("Config.ini", k.key, value, r->low, r->high, k.defaultText))
            value = k.defaultText;
        k.apply(*this, value);
    }
}

// Load calls this only when no regular file is found at the path, so values in an existing file
// are not reset to defaults.
void CConfigIni::WriteDefaults() const {
    for (const KEY& k : kKeys)
        if (k.bWritten)
            pv::WriteProfileString(k.section, k.key, k.defaultText, m_strPath);
}
