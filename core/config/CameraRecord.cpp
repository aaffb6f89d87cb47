/*
 * Copies camera settings, converts between image pixels and view coordinates, and manages drawing
 * resources of the live view. The conversions rely on factors that Update stores, so it has to run
 * again whenever the view rectangle or the image size changes. The dash stroke is created from the
 * render block's factory and is released with the rest of that block when the record goes away.
 */
#include "core/config/CameraRecord.h"

#include "platform/os/debug.h"

STRUCT_ENVIRONMENT_INFO& STRUCT_ENVIRONMENT_INFO::operator=(const STRUCT_ENVIRONMENT_INFO& other) {
    if (this == &other) {
        return *this;
    }
    // Members are copied by hand, so a new stored setting must be added here or assignment will
    // silently leave the old value. The defaulted copy constructor differs: it copies the run-time
    // values as well. The two derived folders are taken over as they are, not rebuilt from
    // OUTPUT_PATH.
    OUTPUT_PATH = other.OUTPUT_PATH;
    strFacePath = other.strFacePath;
    strAlarmPath = other.strAlarmPath;
    TEMPERATURE_FORMAT = other.TEMPERATURE_FORMAT;
    DATETIME_FORMAT = other.DATETIME_FORMAT;
    BLACKBODY_TEMP = other.BLACKBODY_TEMP;
    PRIVATE_ENABLE = other.PRIVATE_ENABLE;
    PRIVATE_TYPE = other.PRIVATE_TYPE;
    PRIVATE_LEVEL = other.PRIVATE_LEVEL;
    MIRROR_ENABLE = other.MIRROR_ENABLE;
    FLIP_ENABLE = other.FLIP_ENABLE;
    THRESHOLD_TIME = other.THRESHOLD_TIME;
    DELAY_TIME = other.DELAY_TIME;
    INTERVAL_TIME = other.INTERVAL_TIME;
    ALARM_TYPE = other.ALARM_TYPE;
    ALARM_TEMP1 = other.ALARM_TEMP1;
    ALARM_TEMP2 = other.ALARM_TEMP2;
    ABOVE_FACE_COLOR = other.ABOVE_FACE_COLOR;
    BELOW_FACE_COLOR = other.BELOW_FACE_COLOR;
    INTERVAL_FACE_COLOR = other.INTERVAL_FACE_COLOR;
    SOUND_ENABLE = other.SOUND_ENABLE;
    SOUND_FILEPATH = other.SOUND_FILEPATH;
    NORMAL_FACE_SAVE = other.NORMAL_FACE_SAVE;
    // bDigital1On, bDigital2On and nJobRepeatMs stay: they belong to the
    // running outputs, not to the settings being copied.
    DIGITAL1_ENABLE = other.DIGITAL1_ENABLE;
    DIGITAL2_ENABLE = other.DIGITAL2_ENABLE;
    DIGITAL1_TYPE = other.DIGITAL1_TYPE;
    DIGITAL1_MODE = other.DIGITAL1_MODE;
    DIGITAL1_DURATION = other.DIGITAL1_DURATION;
    DIGITAL2_TYPE = other.DIGITAL2_TYPE;
    DIGITAL2_MODE = other.DIGITAL2_MODE;
    DIGITAL2_DURATION = other.DIGITAL2_DURATION;
    AUTO_DELETE = other.AUTO_DELETE;
    SAVE_SPACE_ALARM_LIMIT = other.SAVE_SPACE_ALARM_LIMIT;
    SAVE_SPACE_FACE_LIMIT = other.SAVE_SPACE_FACE_LIMIT;
    return *this;
}

void STRUCT_VIEW_SCALE::Update() {
    // Other threads may write the image size, so each value is read once and the zero test and the
    // division use the same number. For example, a view 640 wide showing an image 160 wide gives
    // fScaleX 4.0, and ToView then carries x = 10 to 40.
    const int32_t width = nImageWidth;
    const int32_t height = nImageHeight;
    // Before the camera's first connect step there is no image size; the
    // factors stay 0 rather than becoming infinite.
    fScaleX = width > 0 ? static_cast<float>(rcView.right - rcView.left) / static_cast<float>(width)
                        : 0.0f;
    fScaleY = height > 0
                  ? static_cast<float>(rcView.bottom - rcView.top) / static_cast<float>(height)
                  : 0.0f;
}

// The result is an offset inside rcView; its left and top are not added.
pv::gfx::PointF STRUCT_VIEW_SCALE::ToView(int x, int y) const {
    return {static_cast<float>(x) * fScaleX, static_cast<float>(y) * fScaleY};
}

pv::gfx::PointF STRUCT_VIEW_SCALE::ToViewF(float x, float y) const {
    return {x * fScaleX, y * fScaleY};
}

// Needs both factors to be nonzero, so a valid image size and a view rectangle with some area must
// have gone through Update first.
pv::gfx::PointF STRUCT_VIEW_SCALE::ToImage(float x, float y) const {
    return {x / fScaleX, y / fScaleY};
}

_screen_direct2d_::~_screen_direct2d_() {
    static const char* const kName = "_screen_direct2d_::~_screen_direct2d_";
    pv::DebugTrace("[ %s ] Start.", kName);
    pv::DebugTrace("[ %s ] End.", kName);
    // The brush and the stroke go first and the factory last, so nothing made from the factory is
    // released after it.
    pv::gfx::SafeRelease(m_pBrush);
    pv::gfx::SafeRelease(m_pDashStroke);
    pv::gfx::SafeRelease(m_pDWriteFactory);
    pv::gfx::SafeRelease(m_pWICFactory);
    pv::gfx::SafeRelease(m_pBitmapTarget);
    pv::gfx::SafeRelease(m_pHwndTarget);
    pv::gfx::SafeRelease(m_pFactory);
}

pv::gfx::Result STRUCT_CAMERA_RECORD::CreateDashStrokeStyle() {
    // InitD2D creates the factory, so it has to run before this; without a factory no stroke is
    // made and m_pDashStroke is left untouched.
    if (d2d.m_pFactory == nullptr) {
        return pv::gfx::kPointer;
    }
    pv::gfx::StrokeStyleProperties props;
    props.startCap = pv::gfx::CapStyle::kFlat;
    props.endCap = pv::gfx::CapStyle::kFlat;
    props.dashCap = pv::gfx::CapStyle::kRound;
    props.lineJoin = pv::gfx::LineJoin::kBevel;
    props.miterLimit = 10.0f;
    props.dashStyle = pv::gfx::DashStyle::kCustom;
    props.dashOffset = 0.0f;
    // The custom dash style above is what brings this array into use: 4 on, 4 off. The count
    // passed below must match its length.
    const float dashes[] = {4.0f, 4.0f};
    return d2d.m_pFactory->CreateStrokeStyle(props, dashes, 2, &d2d.m_pDashStroke);
}
