// Every statement the program runs on the settings database "Group.db": the
// schema and default rows of a new file, camera registration and the camera
// counter, the program-wide choices, the loader that fills the camera record
// when the camera connects, and one writer per kind of change. Writers are
// queued to the statement thread unless noted; reads run on the caller's
// thread. Values are bound as text exactly as they are stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/db/SqliteDB.h"
#include "platform/os/geometry.h"

class CDBManager;
struct STRUCT_CAMERA_INFO;
struct STRUCT_CAMERA_RECORD;
struct STRUCT_QDX_TS_DATA;
struct STRUCT_QDX_TC_DATA;
struct STRUCT_ROI_ITEM;
struct STRUCT_ISOTHERM;

// One ROI_INFO row of a camera as the settings loader hands it on.
struct STRUCT_ROI_ROW {
    static constexpr size_t kMaxPoints = 20;  // a region's polygon holds no more

    int nIndex = 0;                    // ROI_INDEX: the slot
    int nType = 0;                     // ROI_TYPE: 2 rectangle, 4 polygon
    uint32_t clrColor = 0;             // ROI_COLOR, 0x00BBGGRR
    pv::Rect rcCorners{0, 0, 0, 0};    // LEFT, TOP, RIGHT, BOTTOM; rectangles only
    std::vector<pv::Point> vecPoints;  // POLYGON_POINT "x,y:x,y:..."; polygons only
    int nPointCount = 0;               // POINT_CNT
    std::string strName;               // ROI_NAME, empty where the table has no such column
    bool bMalformed = false;           // a number column or a point held text that is no number
};

// Puts stored regions back into their slots and hands them to the camera
// (the region-of-interest manager); rows it cannot place are skipped.
class IRoiRestorer {
public:
    virtual ~IRoiRestorer() = default;
    virtual void RestoreRoi(const STRUCT_ROI_ROW& row) = 0;
};

class CQueryManager {
public:
    // The singleton, over the singleton statement thread.
    static CQueryManager& GetInstance();

    explicit CQueryManager(CDBManager& db);
    CQueryManager(const CQueryManager&) = delete;
    CQueryManager& operator=(const CQueryManager&) = delete;

    // Opens the database once; a new file, or one holding no tables at all
    // (what an interrupted first start leaves), gets the nine tables and their
    // default rows in one transaction. Any other existing file is used as it
    // is. False when the file cannot be opened or the tables not created.
    bool OpenDatabase(const std::string& path);
    // The nine tables with their default rows, all or nothing; at once.
    bool CreateTables();

    // Registration of discovered cameras (start dialog).
    bool ExistCameraByIp(const std::string& ip);
    // Takes the next camera number at once, queues the CAMERA_INFO,
    // CONFIG_INFO and ENVIRONMENT_INFO rows and returns the id "CA%.10d".
    std::string RegisterCamera(const STRUCT_CAMERA_INFO& info);
    // Queues the update of the stored row with the record's address; its id,
    // or "" when no row has that address.
    std::string UpdateCameraInfo(const STRUCT_CAMERA_INFO& info);

    // The chosen visible camera; DEVICE_ID of the first row, 0 without one.
    int GetRealCamDeviceId();
    void UpdateRealCam(int deviceId, const std::string& deviceName);

    // MODEL_TYPE_SEQ, cached once read (-1 while never read); the setter
    // writes at once and leaves the cache alone. UI thread.
    int GetModelTypeSeq();
    void SetModelTypeSeq(int type);

    // The persistent camera counter: its value (0 without row or database),
    // and the next number, written back at once (0 without database).
    int GetCameraSeq();
    int NextCameraSeq();

    // The monitor that shows the main window; -1 when none is stored.
    void SetMonitorSeq(int index);
    int GetMonitorSeq();

    // Fills the record's presets, image configuration and environment from
    // the camera's rows and hands its stored regions to the restorer.
    // Leaves a part unchanged when its select returns no row.
    void LoadCameraSettings(STRUCT_CAMERA_RECORD* record);
    // The loader's receiver of stored regions; none: regions are not read.
    void SetRoiRestorer(IRoiRestorer* restorer) { m_pRoiRestorer = restorer; }

    // Writers, keyed by the camera id.
    void UpdateEnvironment(STRUCT_CAMERA_RECORD* record);
    void UpdatePalette(const std::string& cameraId, int palette);
    void UpdateAlarm(const std::string& cameraId, int alarm);
    void UpdateConfigQdx(STRUCT_CAMERA_RECORD* record);
    void UpdateQdxTs(const STRUCT_QDX_TS_DATA ts[6]);
    void UpdateQdxTc(const STRUCT_QDX_TC_DATA tc[4]);
    void InsertRoi(const std::string& cameraId, const std::string& polygonText,
                   const STRUCT_ROI_ITEM& roi);
    void UpdateRoi(const std::string& cameraId, const std::string& polygonText,
                   const STRUCT_ROI_ITEM& roi);
    void UpdateIsotherm(const std::string& cameraId, const STRUCT_ISOTHERM& iso);
    void DeleteIsotherm(const std::string& cameraId, int isoIndex);

private:
    // Each runs the table's CREATE and default rows at once; true when all
    // succeeded (traced either way).
    bool CreateTableCameraInfo();
    bool CreateTableConfigInfo();
    bool CreateTableEnvironmentInfo();
    bool CreateTableISOThermInfo();
    bool CreateTableROIInfo();
    bool CreateTableSequenceInfo();
    bool CreateTableQDX_TCData();
    bool CreateTableQDX_TSData();
    bool CreateTableRealCamInfo();
    // Runs the statements in order, stopping at the first failure; traces
    // okLine when all succeeded, else the failure with the engine's message.
    bool RunCreate(const char* function, const char* table, const std::string& okLine,
                   const std::vector<std::pair<std::string, SqlParams>>& statements);
    bool HasNoTables();

    CDBManager& m_db;
    int m_nModelTypeSeq = -1;
    IRoiRestorer* m_pRoiRestorer = nullptr;
};
