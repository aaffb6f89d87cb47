/*
 * Resolves what the live view runs with: an accessor hands back the object its pointer names, or
 * else the program's singleton. The choice is made afresh at each call, so a pointer changed later
 * takes effect at the next one.
 */
#include "view/LiveViewEnv.h"

#include "camera/CameraManager.h"
#include "camera/FrameBufferPool.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "platform/os/clock.h"
#include "view/OutputManager.h"
#include "view/ROIManager.h"

CFrameBufferPool& STRUCT_LIVE_VIEW_ENV::Pool() const {
    return pPool ? *pPool : CFrameBufferPool::GetInstance();
}
CCameraManager& STRUCT_LIVE_VIEW_ENV::Camera() const {
    return pCamera ? *pCamera : CCameraManager::GetInstance();
}
COutputManager& STRUCT_LIVE_VIEW_ENV::Output() const {
    return pOutput ? *pOutput : COutputManager::GetInstance();
}
CROIManager& STRUCT_LIVE_VIEW_ENV::Roi() const {
    return pRoi ? *pRoi : CROIManager::GetInstance();
}
const CConfigIni& STRUCT_LIVE_VIEW_ENV::Config() const {
    return pConfig ? *pConfig : CConfigIni::GetInstance();
}
CAppContext& STRUCT_LIVE_VIEW_ENV::Context() const {
    return pContext ? *pContext : CAppContext::GetInstance();
}
// Calling an empty std::function throws, so tickSource is tested first.
uint32_t STRUCT_LIVE_VIEW_ENV::Now() const {
    return tickSource ? tickSource() : pv::GetTickCount();
}
