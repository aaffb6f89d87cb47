// Camera registration, the camera counter, the program-wide choices and the
// region and isotherm writers.
#include "core/db/QueryManager.h"

#include "core/config/AppContext.h"
#include "core/config/CameraInfo.h"
#include "core/config/Isotherm.h"
#include "core/config/RoiItem.h"
#include "core/db/DBManager.h"
#include "core/db/QueryText.h"

using dbtext::Int;
using dbtext::Real1;
using dbtext::ToInt;
using dbtext::Uint;

CQueryManager& CQueryManager::GetInstance() {
    // The statement thread is built first, so it outlives this one at exit.
    static CQueryManager instance(CDBManager::GetInstance());
    return instance;
}

// Keeps only a reference, so the database manager must outlive this object.
CQueryManager::CQueryManager(CDBManager& db) : m_db(db) {}

// The SELECT runs at once, while RegisterCamera queues its INSERT, so a camera registered a moment
// ago may still be reported as absent.
bool CQueryManager::ExistCameraByIp(const std::string& ip) {
    auto q = m_db.SelectQuery("SELECT CAMERA_ID FROM CAMERA_INFO WHERE CAMERA_IP = ?", {ip});
    return q && q->GetRowCount() > 0;
}

namespace {

// CAMERA_MAC to CAMERA_PORT of a discovered camera, in column order.
SqlParams CameraValues(const STRUCT_CAMERA_INFO& info) {
    // Twelve values in the order of the markers in both the INSERT of RegisterCamera and the
    // UPDATE of UpdateCameraInfo; a change of order or count here has to be made in both
    // statements.
    return {info.mac,        info.name,       info.model,    Int(info.type),
            info.fwver,      info.fpgaver,    Int(info.oem), Int(info.rtemp),
            Int(info.stemp), Int(info.ctemp), info.sn,       Int(info.port)};
}

}  // namespace

// The number is padded to ten digits, so 42 gives "CA0000000042". The id is returned before the
// queued rows are written, and a later failure of those writes does not reach the caller. Without
// an open database the number is 0.
std::string CQueryManager::RegisterCamera(const STRUCT_CAMERA_INFO& info) {
    // Taken at once, so two registrations never share a number.
    const std::string id = pv::StrFormat("CA%.10d", NextCameraSeq());
    // Id and address come first, then the twelve camera values: 14 in all, one for each marker.
    SqlParams values{id, info.ip};
    const SqlParams camera = CameraValues(info);
    values.insert(values.end(), camera.begin(), camera.end());
    m_db.ExecuteQuery(
        "INSERT INTO CAMERA_INFO (CAMERA_ID, CAMERA_IP, CAMERA_MAC, CAMERA_NAME, CAMERA_MODEL, "
        "CAMERA_TYPE, CAMERA_SWVER, CAMERA_FPGAVER, CAMERA_OEM, CAMERA_ROM_MASK, "
        "CAMERA_ENG_MASK, CAMERA_TEMPMODE, CAMERA_SERIAL, CAMERA_PORT) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        values, false);
    // Statements run in the order queued, so the camera's own row is attempted before the two rows
    // that refer to its id. Columns not named here take the table's defaults.
    m_db.ExecuteQuery("INSERT INTO CONFIG_INFO (CAMERA_ID) VALUES (?)", {id}, false);
    m_db.ExecuteQuery("INSERT INTO ENVIRONMENT_INFO (CAMERA_ID, OUTPUT_PATH) VALUES (?, ?)",
                      {id, CAppContext::GetInstance().GetOutputPath()}, false);
    return id;
}

// Looks the camera up by address and returns its id, or an empty string when the address is
// unknown or the query fails. The lookup is immediate but the update is queued, so a read straight
// afterwards may still see the old values.
std::string CQueryManager::UpdateCameraInfo(const STRUCT_CAMERA_INFO& info) {
    auto q = m_db.SelectQuery("SELECT CAMERA_ID FROM CAMERA_INFO WHERE CAMERA_IP = ?", {info.ip});
    if (!q || q->GetRowCount() == 0)
        return std::string();
    const std::string id = q->GetText("CAMERA_ID");
    SqlParams values = CameraValues(info);
    // The two WHERE values go last, after the twelve SET values, because the markers are filled by
    // position.
    values.push_back(id);
    values.push_back(info.ip);
    m_db.ExecuteQuery(
        "UPDATE CAMERA_INFO SET CAMERA_MAC = ?, CAMERA_NAME = ?, CAMERA_MODEL = ?, "
        "CAMERA_TYPE = ?, CAMERA_SWVER = ?, CAMERA_FPGAVER = ?, CAMERA_OEM = ?, "
        "CAMERA_ROM_MASK = ?, CAMERA_ENG_MASK = ?, CAMERA_TEMPMODE = ?, CAMERA_SERIAL = ?, "
        "CAMERA_PORT = ? WHERE CAMERA_ID = ? AND CAMERA_IP = ?",
        values, false);
    return id;
}

// A result of 0 can mean a stored 0, an empty table or a failed query.
int CQueryManager::GetRealCamDeviceId() {
    auto q = m_db.SelectQuery("SELECT * FROM REAL_CAM_INFO");
    if (!q || q->GetRowCount() == 0)
        return 0;
    return ToInt(q->GetText("DEVICE_ID"));
}

// Without a WHERE clause this changes every row of the table, and nothing at all when the table is
// empty.
void CQueryManager::UpdateRealCam(int deviceId, const std::string& deviceName) {
    m_db.ExecuteQuery("UPDATE REAL_CAM_INFO SET DEVICE_ID = ?, DEVICE_NAME = ?",
                      {Int(deviceId), deviceName}, false);
}

// Each successful read refreshes the member, so when a later read fails the last known value is
// returned.
int CQueryManager::GetModelTypeSeq() {
    auto q = m_db.SelectQuery("SELECT MODEL_TYPE_SEQ FROM ENUM_INFO");
    if (q && q->GetRowCount() > 0)
        m_nModelTypeSeq = ToInt(q->GetText("MODEL_TYPE_SEQ"));
    return m_nModelTypeSeq;
}

// Written synchronously, so a following GetModelTypeSeq reads the new value. The member is left
// alone here and changes with that read.
void CQueryManager::SetModelTypeSeq(int type) {
    m_db.ExecuteQuery("UPDATE ENUM_INFO SET MODEL_TYPE_SEQ = ?", {Int(type)}, true);
}

// Returns 0 when no counter can be read, which makes 1 the first number handed out.
int CQueryManager::GetCameraSeq() {
    auto q = m_db.SelectQuery("SELECT CAMERA_SEQ FROM ENUM_INFO");
    if (!q || q->GetRowCount() == 0)
        return 0;
    return ToInt(q->GetText("CAMERA_SEQ"));
}

// Reads the counter, adds one and stores it before returning: 41 becomes 42, and 42 is returned.
// The write is synchronous because a queued one could leave the next call reading 41 again.
int CQueryManager::NextCameraSeq() {
    if (!m_db.IsOpen())
        return 0;
    const int next = GetCameraSeq() + 1;
    m_db.ExecuteQuery("UPDATE ENUM_INFO SET CAMERA_SEQ = ?", {Int(next)}, true);
    return next;
}

// Queued, so GetMonitorSeq may return the earlier choice until the statement thread has run this.
void CQueryManager::SetMonitorSeq(int index) {
    m_db.ExecuteQuery("UPDATE ENUM_INFO SET MONITOR_SEQ = ?", {Int(index)}, false);
}

// Uses -1 for "nothing stored", which keeps that case apart from a stored index of 0.
int CQueryManager::GetMonitorSeq() {
    auto q = m_db.SelectQuery("SELECT MONITOR_SEQ FROM ENUM_INFO");
    if (!q || q->GetRowCount() == 0)
        return -1;
    return ToInt(q->GetText("MONITOR_SEQ"));
}

// Changes the row that RegisterCamera added for the camera; an unknown id matches no row and none
// is created.
void CQueryManager::UpdatePalette(const std::string& cameraId, int palette) {
    m_db.ExecuteQuery("UPDATE CONFIG_INFO SET PALETTE = ? WHERE CAMERA_ID = ?",
                      {Int(palette), cameraId}, false);
}

void CQueryManager::UpdateAlarm(const std::string& cameraId, int alarm) {
    m_db.ExecuteQuery("UPDATE CONFIG_INFO SET ALARM = ? WHERE CAMERA_ID = ?",
                      {Int(alarm), cameraId}, false);
}

// The values are copied into the parameter list before queuing, so the caller may alter the region
// right after the call. The edge columns are quoted because LEFT and RIGHT are SQL keywords.
void CQueryManager::InsertRoi(const std::string& cameraId, const std::string& polygonText,
                              const STRUCT_ROI_ITEM& roi) {
    const pv::Rect& rc = roi.m_rcCorners;
    m_db.ExecuteQuery(
        "INSERT INTO ROI_INFO (CAMERA_ID, ROI_INDEX, ROI_TYPE, ROI_COLOR, \"LEFT\", \"TOP\", "
        "\"RIGHT\", \"BOTTOM\", POINT_CNT, POLYGON_POINT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {cameraId, Int(roi.m_nIndex), Int(roi.m_nType), Uint(roi.m_clrColor), Int(rc.left),
         Int(rc.top), Int(rc.right), Int(rc.bottom), Int(roi.m_nPointCount), polygonText},
        false);
}

// Finds the row by camera and slot index and rewrites only the geometry; the stored type and
// colour stay as InsertRoi wrote them.
void CQueryManager::UpdateRoi(const std::string& cameraId, const std::string& polygonText,
                              const STRUCT_ROI_ITEM& roi) {
    const pv::Rect& rc = roi.m_rcCorners;
    m_db.ExecuteQuery(
        "UPDATE ROI_INFO SET \"LEFT\" = ?, \"TOP\" = ?, \"RIGHT\" = ?, \"BOTTOM\" = ?, "
        "POINT_CNT = ?, POLYGON_POINT = ? WHERE CAMERA_ID = ? AND ROI_INDEX = ?",
        {Int(rc.left), Int(rc.top), Int(rc.right), Int(rc.bottom), Int(roi.m_nPointCount),
         polygonText, cameraId, Int(roi.m_nIndex)},
        false);
}

// Saves colour, type and bounds but not the enabled flag or the marker state. The colour goes
// through Uint because a fresh record's 0xFFFFFFFF does not fit a signed 32-bit int.
void CQueryManager::UpdateIsotherm(const std::string& cameraId, const STRUCT_ISOTHERM& iso) {
    m_db.ExecuteQuery(
        "UPDATE ISOTHERM_INFO SET ISO_COLOR = ?, ISO_TRACKBY = ?, ISO_TYPE = ?, "
        "ISO_MIN_TEMP = ?, ISO_MAX_TEMP = ?, ISO_MIN_VAL = ?, ISO_MAX_VAL = ? "
        "WHERE CAMERA_ID = ? AND ISO_INDEX = ?",
        {Uint(iso.m_clrColor), Int(iso.m_nTrackBy), Int(iso.m_nType), Real1(iso.m_fMinTemp),
         Real1(iso.m_fMaxTemp), Int(iso.m_nMinVal), Int(iso.m_nMaxVal), cameraId,
         Int(iso.m_nIndex)},
        false);
}

// Runs after any update of the same slot queued earlier, so that update cannot land after the
// deletion.
void CQueryManager::DeleteIsotherm(const std::string& cameraId, int isoIndex) {
    m_db.ExecuteQuery("DELETE FROM ISOTHERM_INFO WHERE CAMERA_ID = ? AND ISO_INDEX = ?",
                      {cameraId, Int(isoIndex)}, false);
}
