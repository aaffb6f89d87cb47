// Temperature tables for callers: the table files beside the host program,
// copies of the slot's and the built-in tables, and the mean frame that the
// current generation measures on.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "camlink/Measure.h"
#include "platform/os/module.h"

using namespace irvex;

int16_t GetTempMapTable(float* table, int32_t kind) {
    if (table == nullptr) {
        return IRF_ERR_BUFFER;
    }
    const char* name = kind == IRF_TEMP_MAP_L   ? "TempMapTable_L.bin"
                       : kind == IRF_TEMP_MAP_M ? "TempMapTable_M.bin"
                                                : nullptr;
    if (name == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    const std::string path = pv::ProgramFolder() + name;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        return IRF_ERR_FILE_OPEN;
    }
    // Read aside first, so a short file leaves the caller's table as it was.
    auto values = std::make_unique<float[]>(kTableEntries);
    if (std::fread(values.get(), sizeof(float), kTableEntries, f.get()) != kTableEntries) {
        return IRF_ERR_BUFFER;
    }
    std::memcpy(table, values.get(), kTableEntries * sizeof(float));
    return IRF_OK;
}

int16_t GetTempMapTableCG(IRF_IR_CAM_DATA_T* data, float* table, int32_t n) {
    if (data == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    if (table == nullptr) {
        return IRF_ERR_BUFFER;
    }
    const uint8_t version = data->camInfo.infoVersion;
    if (version < 0x20) {
        return IRF_ERR_SENSOR;
    }
    const float* source = nullptr;
    if (version == 0x20) {
        source = n == 0 ? NormalTable() : n == 1 ? HighTable() : nullptr;
        if (source == nullptr) {
            return IRF_ERR_ARGUMENT;
        }
    } else {
        const CamDataSlot* slot = data->slot;
        if (slot == nullptr || n < 0 || n > 2) {
            return IRF_ERR_ARGUMENT;
        }
        if ((slot->rangeMask & (1u << n)) == 0) {
            return IRF_OK;
        }
        source = slot->ranges[n].table;
    }
    std::memcpy(table, source, kTableEntries * sizeof(float));
    return IRF_OK;
}

int16_t LoadIRCamDataCG(IRF_IR_CAM_DATA_T* data, const uint16_t* frame, int32_t /*unused*/) {
    if (data == nullptr) {
        return IRF_ERR_UNSUPPORTED;
    }
    if (data->camInfo.infoVersion < 0x21) {
        return IRF_OK;
    }
    const SensorSize size = SensorGeometry(data->camInfo.sensorCode);
    CamDataSlot* slot = data->slot;
    if (size.width == 0 || slot == nullptr) {
        return IRF_ERR_HANDLE;
    }
    if (frame == nullptr) {
        return IRF_ERR_BUFFER;
    }
    Mean3x3(frame, slot->meanFrame, slot->sumBuffer, size.width, size.height);
    return IRF_OK;
}
