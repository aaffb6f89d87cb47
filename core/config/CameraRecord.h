// Everything known about the one connected thermal camera: its settings from
// the database, the view geometry of its two images and the live view's
// render block. The main window owns the one record; everyone else borrows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/thread/AtomicField.h"
#include "platform/gfx/imaging.h"
#include "platform/gfx/render.h"
#include "platform/gfx/text.h"
#include "platform/gfx/types.h"
#include "platform/os/geometry.h"

// Layouts of the live view (nDisplayType).
enum {
    DISPLAY_SIDE_BY_SIDE = 3,
    DISPLAY_THERMAL_PIP = 4,
    DISPLAY_REAL_PIP = 5,
    DISPLAY_THERMAL_ONLY = 6,
    DISPLAY_REAL_ONLY = 7,
};

// A temperature-selection preset (QDX_TS_DATA), degrees Celsius.
struct STRUCT_QDX_TS_DATA {
    SharedFloat MIN_TEMP;
    SharedFloat MAX_TEMP;
};

// A pixel-count compensation preset (QDX_TC_DATA): offsets in degrees Celsius
// for face boxes of up to PIXEL_COUNTn pixels.
struct STRUCT_QDX_TC_DATA {
    SharedFloat OFFSET1;
    SharedFloat OFFSET2;
    SharedFloat OFFSET3;
    SharedFloat OFFSET4;
    SharedFloat OFFSET5;
    SharedFloat OFFSET6;
    SharedFloat OFFSET7;
    SharedInt PIXEL_COUNT1;
    SharedInt PIXEL_COUNT2;
    SharedInt PIXEL_COUNT3;
    SharedInt PIXEL_COUNT4;
    SharedInt PIXEL_COUNT5;
    SharedInt PIXEL_COUNT6;
};

// The offsets and pixel counts of a TC preset by number (OFFSET1 first).
inline SharedFloat STRUCT_QDX_TC_DATA::*const kTcOffsets[7] = {
    &STRUCT_QDX_TC_DATA::OFFSET1, &STRUCT_QDX_TC_DATA::OFFSET2, &STRUCT_QDX_TC_DATA::OFFSET3,
    &STRUCT_QDX_TC_DATA::OFFSET4, &STRUCT_QDX_TC_DATA::OFFSET5, &STRUCT_QDX_TC_DATA::OFFSET6,
    &STRUCT_QDX_TC_DATA::OFFSET7};
inline SharedInt STRUCT_QDX_TC_DATA::*const kTcPixelCounts[6] = {
    &STRUCT_QDX_TC_DATA::PIXEL_COUNT1, &STRUCT_QDX_TC_DATA::PIXEL_COUNT2,
    &STRUCT_QDX_TC_DATA::PIXEL_COUNT3, &STRUCT_QDX_TC_DATA::PIXEL_COUNT4,
    &STRUCT_QDX_TC_DATA::PIXEL_COUNT5, &STRUCT_QDX_TC_DATA::PIXEL_COUNT6};

// The presets, indexed by TS_ID (0..5) and TC_ID (0..3); all zero at first.
struct STRUCT_QDX_DATA {
    static constexpr int kTsCount = 6;
    static constexpr int kTcCount = 4;

    STRUCT_QDX_TS_DATA ts[kTsCount];
    STRUCT_QDX_TC_DATA tc[kTcCount];
};

// The camera's ENVIRONMENT_INFO row and three run-time values that are not
// stored (the digital-output on-states and the output-job period).
// Texts: replaced on the UI thread only.
struct STRUCT_ENVIRONMENT_INFO {
    std::string OUTPUT_PATH;          // snapshot root
    std::string strFacePath;          // OUTPUT_PATH + "FaceDetection/"
    std::string strAlarmPath;         // OUTPUT_PATH + "Alarm/"
    SharedInt TEMPERATURE_FORMAT{0};  // 0 Celsius, 1 Fahrenheit shown
    SharedInt DATETIME_FORMAT{0};     // 0 y-m-d, 1 m-d-y, 2 d-m-y
    SharedFloat BLACKBODY_TEMP{0.0f};
    SharedInt PRIVATE_ENABLE{1};
    SharedInt PRIVATE_TYPE{0};  // 0 automatic, 1 fixed level
    SharedInt PRIVATE_LEVEL{10};
    SharedInt MIRROR_ENABLE{0};
    SharedInt FLIP_ENABLE{0};
    SharedInt THRESHOLD_TIME{1000};  // ms in the band before an alarm starts
    SharedInt DELAY_TIME{1000};      // ms without an alarm face before it ends
    SharedInt INTERVAL_TIME{1000};   // ms after an alarm before the next
    SharedInt ALARM_TYPE{0};
    SharedFloat ALARM_TEMP1{0.0f};  // upper alarm temperature
    SharedFloat ALARM_TEMP2{0.0f};  // lower alarm temperature
    SharedColor ABOVE_FACE_COLOR{0x0000FF};
    SharedColor BELOW_FACE_COLOR{0xFF0000};
    SharedColor INTERVAL_FACE_COLOR{0x00FF00};
    SharedInt SOUND_ENABLE{0};
    std::string SOUND_FILEPATH;
    SharedInt NORMAL_FACE_SAVE{1};
    SharedInt bDigital1On{0};  // run time: output 1 switched on by an alarm
    SharedInt bDigital2On{0};  // run time: output 2 switched on by an alarm
    SharedInt DIGITAL1_ENABLE{1};
    SharedInt DIGITAL2_ENABLE{1};
    SharedInt DIGITAL1_TYPE{0};
    SharedInt DIGITAL1_MODE{0};
    SharedInt DIGITAL1_DURATION{1};
    SharedInt DIGITAL2_TYPE{0};
    SharedInt DIGITAL2_MODE{0};
    SharedInt DIGITAL2_DURATION{1};
    SharedInt AUTO_DELETE{1};
    SharedUInt SAVE_SPACE_ALARM_LIMIT{1073741824u};
    SharedUInt SAVE_SPACE_FACE_LIMIT{1073741824u};
    SharedInt nJobRepeatMs{1000};  // run time: period of a running output job

    STRUCT_ENVIRONMENT_INFO() = default;
    STRUCT_ENVIRONMENT_INFO(const STRUCT_ENVIRONMENT_INFO&) = default;
    // Copies the stored settings only: the run-time values (nJobRepeatMs and
    // the two on-states) keep the target's, so putting back a copy taken
    // before an alarm started never switches an output's state back.
    STRUCT_ENVIRONMENT_INFO& operator=(const STRUCT_ENVIRONMENT_INFO& other);
};

// The camera's CONFIG_INFO row and the image-processing settings.
struct STRUCT_IMAGE_CONFIG {
    SharedInt nCameraTempMode{0};  // 0 Normal, 1 High, 2 Medical
    SharedInt INVERT{0};
    SharedInt ALARM{0};    // alarm tool on
    SharedInt PALETTE{1};  // 0..12
    SharedInt nAgcMode{2};
    SharedFloat fRangeMin{0.0f};  // display range, set per frame
    SharedFloat fRangeMax{0.0f};
    SharedInt nAgcParam{1};
    SharedInt nAgcScale{0};  // handed to the conversion multiplied by 50.0
    SharedFloat EMISSIVITY{0.95f};
    SharedFloat ATM_TEMP{20.0f};
    SharedFloat ATM_TRANS{1.0f};
    SharedFloat ZERO_OFFSET{0.0f};  // -20..20 in the unit shown
    SharedInt USE_QDX{1};
    SharedInt SHOW_QDX{0};
    SharedInt QDX_TC_SELECT{0};  // 0..3
    SharedInt QDX_TS_SELECT{0};  // 0..5
};

// Where one camera image is shown and how its pixels map to view coordinates
// (offsets inside rcView). The image size is written by the connect and
// stream threads, the rest by the UI thread; the texts before the threads
// that read them start. The processing thread reads rcView and the factors
// when it places the blackbody area.
struct STRUCT_VIEW_SCALE {
    std::string strCameraID;       // "CA%.10d"
    std::string strCameraAddress;  // IP address
    std::string strReserved;
    SharedInt nImageWidth{0};
    SharedInt nImageHeight{0};
    SharedFloat fScaleX{0.0f};  // view pixels per image pixel
    SharedFloat fScaleY{0.0f};
    SharedRect rcView;  // written by the UI thread

    // Recomputes the scale factors from rcView and the image size; an image
    // size of 0 leaves them at 0.
    void Update();
    pv::gfx::PointF ToView(int x, int y) const;
    pv::gfx::PointF ToViewF(float x, float y) const;
    pv::gfx::PointF ToImage(float x, float y) const;
};

// The live view's drawing resources, created by the live view's set-up and
// used on the UI thread only (the factories also by the output job threads).
struct _screen_direct2d_ {
    pv::gfx::Factory* m_pFactory = nullptr;  // multi-threaded
    pv::gfx::WindowTarget* m_pHwndTarget = nullptr;
    pv::gfx::BitmapTarget* m_pBitmapTarget = nullptr;  // every frame is drawn here
    pv::gfx::ImagingFactory* m_pWICFactory = nullptr;
    pv::gfx::WriteFactory* m_pDWriteFactory = nullptr;
    pv::gfx::StrokeStyle* m_pDashStroke = nullptr;  // dashes 4 and 4
    pv::gfx::SolidColorBrush* m_pBrush = nullptr;   // recoloured by every drawer

    _screen_direct2d_() = default;
    _screen_direct2d_(const _screen_direct2d_&) = delete;
    _screen_direct2d_& operator=(const _screen_direct2d_&) = delete;
    ~_screen_direct2d_();

    // Creates the factories, the window target on the window with the client
    // rectangle's size, the off-screen target and the brush; returns the
    // result of the off-screen target's creation or of the first failing step
    // (built into the view library).
    pv::gfx::Result InitD2D(pv::gfx::WindowSurface* window, pv::Rect client);
    // Replaces the off-screen target by a new one of the window target's size;
    // kOk without change when either target is missing (view library).
    pv::gfx::Result RecreateCompatibleTarget();
};

struct STRUCT_CAMERA_RECORD {
    SharedFloat fListMeanTemp{0.0f};  // written by the processing thread
    SharedFloat fBaseOffset{0.0f};
    STRUCT_QDX_DATA qdx;
    STRUCT_ENVIRONMENT_INFO env;
    SharedInt nDisplayType{DISPLAY_SIDE_BY_SIDE};
    SharedInt nIspSdkType{0};     // 0 CPU, 1 OpenCL, 2 CUDA
    SharedInt nIspPlatform{0};    // 0 Intel, 1 NVIDIA, 2 AMD
    SharedInt nIspDeviceType{0};  // 0 CPU, 1 GPU, 2 ACCELERATOR
    STRUCT_IMAGE_CONFIG imageConfig;
    STRUCT_VIEW_SCALE viewFever;  // thermal image; its texts: camera id and address
    STRUCT_VIEW_SCALE viewReal;   // visible image
    _screen_direct2d_ d2d;
    SharedInt nBBRawOffset{0};  // raw-count offset of the last blackbody correction

    STRUCT_CAMERA_RECORD() = default;
    STRUCT_CAMERA_RECORD(const STRUCT_CAMERA_RECORD&) = delete;
    STRUCT_CAMERA_RECORD& operator=(const STRUCT_CAMERA_RECORD&) = delete;

    // The CAMERA_ID key of every per-camera query; empty before a connect.
    std::string GetCameraID() const { return viewFever.strCameraID; }
    std::string GetCameraAddress() const { return viewFever.strCameraAddress; }

    // The dashed stroke (4, 4; flat caps, round dash caps, bevel joins) from
    // the render block's factory.
    pv::gfx::Result CreateDashStrokeStyle();
};
