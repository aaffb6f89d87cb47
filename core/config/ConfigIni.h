// Display and detection constants from "Config.ini" beside the program: read
// once when first used, written with every default only when the file is
// missing. Readers read the members directly; they never change afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace pv {
class ProfileFile;
}

class CConfigIni {
public:
    // One word of the program title and its font size.
    struct TITLE_WORD {
        std::string strWord;
        int nSize = 0;
    };

    // The singleton; the first call reads ProgramFolder() + "Config.ini".
    static CConfigIni& GetInstance();

    // Reads the file at path, writing the defaults first when it is missing.
    explicit CConfigIni(const std::string& path);
    CConfigIni(const CConfigIni&) = delete;
    CConfigIni& operator=(const CConfigIni&) = delete;

    std::string GetProgramTitle() const { return m_strProgramTitle; }
    std::string GetUsbCamName() const { return m_strUsbCamName; }
    const std::string& GetPath() const { return m_strPath; }

    int m_nDebugView = 0;
    int m_nAdmin = 0;
    int m_nRefreshTime = 0;  // no key: stays 0
    float m_fUpdateFrame = 0.001f;
    float m_fBBOffsetValue = 0.8f;
    float m_fIgnoreWidthRatio = 0.3f;
    float m_fIgnoreHeightRatio = 0.45f;
    int m_nRadiusOffsetX = 30;
    int m_nRadiusOffsetY = 20;
    int m_nKeepDrawTemp = 3000;  // ms
    int m_nBlurKeepTickTime = 100;
    float m_fFixBaseTemp = 36.0f;  // degrees Celsius
    float m_fCutlineMaxTemp = 42.0f;
    int m_nMaxListCount = 10000;
    int m_nListDelThresholdTime = 300000;  // ms
    int m_nListKeepCount = 100;
    float m_fCutlineMinTemp = 30.0f;
    uint32_t m_clrHighlight = 0x00BC7B3E;  // 0x00BBGGRR
    TITLE_WORD m_aTitle[3];
    std::string m_strProgramTitle;  // "%s %s %s" of the three words
    int m_aBBLevel[4] = {38, 18, 12, 8};
    float m_aBBTarget[4] = {35.4f, 36.4f, 37.0f, 37.5f};  // degrees Celsius
    std::string m_strUsbCamName;
    int m_nNoAddBakc = 0;

private:
    void Load();
    void WriteDefaults() const;
    static std::string Read(const pv::ProfileFile& file, const char* section, const char* key,
                            const char* defaultText);

    std::string m_strPath;
};
