// Fixture of the live-view suites: a live view on the offscreen platform over
// a frame pool, camera, output and ROI managers, Config.ini and application
// context of the test's own, an injected clock, synthetic frames, and the
// presented picture read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "camera/CameraManager.h"
#include "camera/DetectFace.h"
#include "camera/FrameBufferPool.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/config/TextLibrary.h"
#include "core/db/DBManager.h"
#include "core/db/QueryManager.h"
#include "core/thread/ThreadPoolEx.h"
#include "platform/os/module.h"
#include "tests/platform/kit/kit_test_util.h"
// After the kit's: the kit application serves the drawing helpers too.
#include "tests/support/gfx_canvas.h"
#include "tests/support/trace_capture.h"
#include "tests/view/draw_ex_probe.h"
#include "view/DrawEx.h"
#include "view/DrawStaticEx.h"
#include "view/IsothermBar.h"
#include "view/OutputManager.h"
#include "view/ROIManager.h"

// Qt after the tree's headers: its "slots" keyword would hit their names.
#include <QImage>

namespace liveview_test {

namespace fs = std::filesystem;

constexpr int kImageW = 160;
constexpr int kImageH = 120;
constexpr int kClientW = 1600;
constexpr int kClientH = 900;
// Frame colours as BGRA words (0xAARRGGBB).
constexpr uint32_t kThermalRed = 0xFFC00000u;
constexpr uint32_t kVisibleGreen = 0xFF00C000u;

// The live view that keeps what it presented.
class TestView : public CDrawEx {
public:
    using CDrawEx::CDrawEx;
    void Present(const pv::gfx::PixelView& p) override {
        m_picture = QImage(p.data, static_cast<int>(p.width), static_cast<int>(p.height),
                           static_cast<int>(p.stride), QImage::Format_ARGB32_Premultiplied)
                        .copy();
        CDrawEx::Present(p);
    }
    // 0xAARRGGBB of the last picture.
    uint32_t Pixel(int x, int y) const { return m_picture.pixel(x, y); }
    const QImage& Picture() const { return m_picture; }

private:
    QImage m_picture;
};

using pv::gfx::test::B;
using pv::gfx::test::G;
using pv::gfx::test::R;

inline STRUCT_TARGET_INFO Face(pv::Rect box, float temp) {
    STRUCT_TARGET_INFO t;
    t.rcFace = box;
    t.fTemp = temp;
    return t;
}

class LiveViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("liveview_test_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        pv::SetProgramFolder(m_dir.string() + "/");
        m_config = std::make_unique<CConfigIni>(m_dir.string() + "/Config.ini");
        m_context = std::make_unique<CAppContext>();
        ASSERT_TRUE(m_context->LoadResourceLibrary(std::string(PYROVANT_PROGRAM_DIR) +
                                                   CTextLibrary::kFileName));
        m_context->m_bUseBlackbody = false;
        // As the program's camera manager hands it over.
        m_context->SetDetectFace(std::make_shared<CDetectFace>());
        m_pool = std::make_unique<CFrameBufferPool>();
        m_pool->Allocate(true);
        m_camera = std::make_unique<CCameraManager>();
        m_threads = std::make_unique<CThreadPoolEx>();
        STRUCT_OUTPUT_MANAGER_ENV oenv;
        oenv.pPool = m_pool.get();
        oenv.pThreadPool = m_threads.get();
        oenv.pCameraManager = m_camera.get();
        oenv.pAppContext = m_context.get();
        m_output = std::make_unique<COutputManager>(oenv);
        // Region edits write to a database of the test's own (never opened).
        m_db = std::make_unique<CDBManager>();
        m_query = std::make_unique<CQueryManager>(*m_db);
        m_roi = std::make_unique<CROIManager>(m_camera.get(), m_query.get());

        m_record.viewFever.nImageWidth = kImageW;
        m_record.viewFever.nImageHeight = kImageH;
        m_record.viewReal.nImageWidth = kRealFrameWidth;
        m_record.viewReal.nImageHeight = kRealFrameHeight;
        m_record.env.ALARM_TEMP1 = 38.0f;
        m_record.env.ALARM_TEMP2 = 37.5f;
        m_roi->SetCameraRecord(&m_record);

        STRUCT_LIVE_VIEW_ENV env;
        env.pPool = m_pool.get();
        env.pCamera = m_camera.get();
        env.pOutput = m_output.get();
        env.pRoi = m_roi.get();
        env.pConfig = m_config.get();
        env.pContext = m_context.get();
        env.tickSource = [this] { return m_now; };
        m_view = std::make_unique<TestView>(env);
        ASSERT_TRUE(m_view->Create(nullptr, {0, 0, kClientW, kClientH}, pv::kit::kStylePopup));
        m_panel = std::make_unique<CDrawStaticEx>(env);
        ASSERT_TRUE(m_panel->Create(nullptr, {0, 0, 400, 120}, pv::kit::kStylePopup));
        m_panel->Init(&m_record);
        m_view->Init(nullptr, &m_bar, &m_record, m_panel.get());
        m_view->m_nViewState = VIEW_STATE_RUNNING;
        m_view->m_nFeverState = FEVER_STATE_DELIVERING;
        m_view->m_nRealState = REAL_STATE_DELIVERING;
        m_view->UpdateLayout();
        m_probe = std::make_unique<CDrawExProbe>(*m_view);
    }
    void TearDown() override {
        m_probe.reset();
        m_view.reset();
        m_panel.reset();
        m_output.reset();
        m_roi.reset();
        m_query.reset();
        m_db.reset();
        m_threads.reset();
        m_camera.reset();
        m_pool.reset();
        m_context.reset();
        m_config.reset();
        pv::SetProgramFolder("");
        fs::remove_all(m_dir);
    }

    // A processed thermal frame with the faces, queued for the next paint.
    void QueueFrame(const std::vector<STRUCT_TARGET_INFO>& faces = {},
                    uint32_t colour = kThermalRed) {
        STRUCT_IR_FRAME* f = m_pool->GetFeverWriteBuffer();
        ASSERT_NE(f, nullptr);
        std::fill(f->pPaletted, f->pPaletted + kIrFrameElements, colour);
        f->bIsotherm = 0;
        f->nTargetCount = static_cast<int>(faces.size());
        for (size_t i = 0; i < faces.size(); ++i)
            f->targets[i] = faces[i];
        m_pool->PushFeverReadBuffer(f);
    }
    // A visible frame published as the visible-stream thread does.
    void PublishVisible(uint8_t b = 0x00, uint8_t g = 0xC0, uint8_t r = 0x00) {
        STRUCT_REAL_BUFFER* buf = m_pool->GetRealWriteBuffer();
        ASSERT_NE(buf, nullptr);
        buf->matImage.setTo(cv::Scalar(b, g, r, 0xFF));
        m_pool->SetCurrentReal(buf);
        m_view->m_dwRealFrameTick = m_now;
    }
    void Paint() { m_probe->Paint(); }
    // Saves the picture when LIVEVIEW_PNG_DIR names a folder (for looking at it).
    void Save(const std::string& name) {
        if (const char* dir = std::getenv("LIVEVIEW_PNG_DIR"))
            m_view->Picture().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    }

    fs::path m_dir;
    uint32_t m_now = 100000;
    std::unique_ptr<CConfigIni> m_config;
    std::unique_ptr<CAppContext> m_context;
    std::unique_ptr<CFrameBufferPool> m_pool;
    std::unique_ptr<CCameraManager> m_camera;
    std::unique_ptr<CThreadPoolEx> m_threads;
    std::unique_ptr<COutputManager> m_output;
    std::unique_ptr<CDBManager> m_db;
    std::unique_ptr<CQueryManager> m_query;
    std::unique_ptr<CROIManager> m_roi;
    STRUCT_CAMERA_RECORD m_record;
    std::unique_ptr<TestView> m_view;
    std::unique_ptr<CDrawStaticEx> m_panel;
    CIsothermBar m_bar;
    std::unique_ptr<CDrawExProbe> m_probe;
    pv::test::TraceCapture m_trace;
};

}  // namespace liveview_test
