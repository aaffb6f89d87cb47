// What the live view and the value panel run with: the program's singletons
// unless a test puts its own in, and the millisecond tick.
#pragma once

#include <cstdint>
#include <functional>

class CAppContext;
class CCameraManager;
class CConfigIni;
class CFrameBufferPool;
class COutputManager;
class CROIManager;

// Empty entries are the program's own, looked up when first used.
struct STRUCT_LIVE_VIEW_ENV {
    CFrameBufferPool* pPool = nullptr;
    CCameraManager* pCamera = nullptr;
    COutputManager* pOutput = nullptr;
    CROIManager* pRoi = nullptr;
    const CConfigIni* pConfig = nullptr;
    CAppContext* pContext = nullptr;
    std::function<uint32_t()> tickSource;  // empty: the system tick

    CFrameBufferPool& Pool() const;
    CCameraManager& Camera() const;
    COutputManager& Output() const;
    CROIManager& Roi() const;
    const CConfigIni& Config() const;
    CAppContext& Context() const;
    uint32_t Now() const;
};
