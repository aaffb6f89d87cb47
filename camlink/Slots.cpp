// The 32 camera-data slots: allocation at load, binding, release, and the
// exported range and record functions built on them.
#include "camlink/Slots.h"

#include <cstring>
#include <memory>

namespace irvex {
namespace {

// Slot i always points into g_buffers[i], from load to unload; binding and releasing change only
// the owner, number, mask and range tables. An owner of 0 marks a slot as free.
CamDataSlot g_slots[kSlotCount];  // owners guarded by g_slotLock
std::mutex g_slotLock;

// Buffers behind g_slots' pointers, from load to unload.
struct SlotBuffers {
    std::unique_ptr<uint16_t[]> receive;
    std::unique_ptr<uint16_t[]> mean;
    std::unique_ptr<uint32_t[]> sums;
    std::unique_ptr<uint16_t[]> last;
};
SlotBuffers g_buffers[kSlotCount];

// Zeroes the limits and names as well as all four 65536-entry tables, so each call writes over 1
// MiB. Claiming and releasing both do this with the slot lock held.
void ClearRanges(CamDataSlot& slot) {
    slot.rangeMask = 0;
    std::memset(slot.ranges, 0, sizeof(slot.ranges));
}

// The name is cut at IRF_INFO_RANGE_NAME_BYTES, and strnlen stops at the terminator, so a short
// literal such as "HIGH" is never read past its end. Zeroing the field first keeps it padded.
void SetRange(RangeTable& range, const char* name, uint16_t rawMin, uint16_t rawMax, float lowest,
              float highest) {
    std::memset(range.name, 0, sizeof(range.name));
    std::memcpy(range.name, name, strnlen(name, IRF_INFO_RANGE_NAME_BYTES));
    range.rawMin = rawMin;
    range.rawMax = rawMax;
    // The cast keeps the count modulo 65536, so a rawMax below rawMin wraps instead of going
    // negative.
    range.rawCount = static_cast<uint16_t>(rawMax - rawMin);
    range.lowest = lowest;
    range.highest = highest;
    range.span = highest - lowest;
    // For NORMAL, 14000 - 2000 gives a count of 12000 and 130 - (-30) a span of 160, so one raw
    // step is about 0.0133 degrees.
    range.step = range.span / static_cast<float>(range.rawCount);
}

// The library's load and unload: all slot memory is taken once, so that no
// frame or binding ever allocates.
struct LibraryLifetime {
    LibraryLifetime() {
        for (int i = 0; i < kSlotCount; ++i) {
            SlotBuffers& b = g_buffers[i];
            // These allocations leave their elements uninitialised. Apart from element 0, set
            // below, a buffer has no defined content until something writes to it.
            b.receive = std::make_unique_for_overwrite<uint16_t[]>(kFrameBufferWords);
            b.mean = std::make_unique_for_overwrite<uint16_t[]>(kFrameBufferWords);
            b.sums = std::make_unique_for_overwrite<uint32_t[]>(kSumBufferWords);
            b.last = std::make_unique_for_overwrite<uint16_t[]>(kFrameBufferWords);
            b.receive[0] = 0;
            b.mean[0] = 0;
            b.sums[0] = 0;
            b.last[0] = 0;
            CamDataSlot& s = g_slots[i];
            s.owner = 0;
            s.number = -1;
            s.receiveBuffer = b.receive.get();
            s.meanFrame = b.mean.get();
            s.sumBuffer = b.sums.get();
            s.lastFrame = b.last.get();
            ClearRanges(s);
        }
    }
    ~LibraryLifetime() {
        std::lock_guard<std::mutex> guard(g_slotLock);
        for (int i = 0; i < kSlotCount; ++i) {
            // The slot drops its pointers before the next line frees the memory, so no slot ever
            // points at a freed buffer.
            g_slots[i] = CamDataSlot{};
            g_buffers[i] = SlotBuffers{};
        }
    }
};
// Must stay below the lock and both arrays: statics of one source file are built in order of
// definition and destroyed in reverse, so the destructor still finds all three alive.
LibraryLifetime g_lifetime;

}  // namespace

std::mutex& SlotLock() {
    return g_slotLock;
}

// The lowest free index wins. Nothing is reserved yet: until the caller stores an owner, a second
// call returns the same slot, so the lock must span both steps.
CamDataSlot* ClaimSlot() {
    for (int i = 0; i < kSlotCount; ++i) {
        CamDataSlot& s = g_slots[i];
        if (s.owner != 0)
            continue;
        ClearRanges(s);
        s.number = i;
        return &s;
    }
    return nullptr;
}

// Does not look for a slot the owner already holds. Callers that may bind twice release first, as
// CreateIRCamDataCG does.
int BindSlot(SlotOwner owner, const IRF_IR_CAM_INFO_T& info) {
    if (owner == 0 || info.infoVersion < 0x20)
        return -1;
    CamDataSlot* slot = ClaimSlot();
    if (slot == nullptr)
        return -1;
    if (info.infoVersion == 0x20) {
        // This generation measures through the built-in tables; the limits are
        // kept for the span functions, the mask stays 0.
        SetRange(slot->ranges[0], "NORMAL", 2000, 14000, -30.0f, 130.0f);
        SetRange(slot->ranges[1], "HIGH", 2000, 14000, -10.0f, 660.0f);
    } else {
        const uint16_t mask = IRF_InfoU16(&info, IRF_INFO_RANGE_MASK);
        slot->rangeMask = mask;  // bits 4 and above name no table and are never looked at
        // The camera packs its range records without gaps, while slot ranges are indexed by mask
        // bit. With mask 0b0101, bit 0 takes record 0 and bit 2 takes record 1; ranges[1] stays
        // zeroed.
        int j = 0;
        for (int k = 0; k < IRF_DYNAMIC_RANGE_COUNT; ++k) {
            if ((mask & (1u << k)) == 0)
                continue;
            char name[IRF_INFO_RANGE_NAME_BYTES + 1] = {};
            std::memcpy(name, reinterpret_cast<const uint8_t*>(&info) + IRF_INFO_RANGE_NAME(j),
                        IRF_INFO_RANGE_NAME_BYTES);
            RangeTable& range = slot->ranges[k];
            // Temperatures arrive as signed tenths of a degree: -200 becomes -20.0.
            SetRange(range, name, IRF_InfoU16(&info, IRF_INFO_RANGE_RAW_MIN(j)),
                     IRF_InfoU16(&info, IRF_INFO_RANGE_RAW_MAX(j)),
                     IRF_InfoI16(&info, IRF_INFO_RANGE_LOW_TEMP(j)) / 10.0f,
                     IRF_InfoI16(&info, IRF_INFO_RANGE_HIGH_TEMP(j)) / 10.0f);
            // Needs the limits and step that SetRange has just stored.
            BuildRangeTable(range);
            ++j;
        }
    }
    // Storing the owner is what takes the slot, so it comes last, once the ranges are complete.
    slot->owner = owner;
    return slot->number;
}

// The frame buffers stay attached with their old contents, and the next owner inherits them.
int ReleaseSlot(SlotOwner owner) {
    if (owner == 0)
        return 0;
    for (CamDataSlot& s : g_slots) {
        if (s.owner != owner)
            continue;
        s.owner = 0;
        s.number = -1;
        ClearRanges(s);
        return 1;
    }
    return 0;
}

// Ownership is not checked, so a free slot is returned too. The -1 of a failed BindSlot maps to
// nullptr here.
CamDataSlot* SlotByNumber(int number) {
    if (number < 0 || number >= kSlotCount)
        return nullptr;
    return &g_slots[number];
}

}  // namespace irvex

using namespace irvex;

extern "C" {

// The mask is not consulted: a range the camera lacks reports zeros with IRF_OK.
IRVEX_API int16_t DIDER_GetTempRangeValue(IRF_IR_CAM_DATA_T* data, IRF_DYNAMIC_RANGE_T n,
                                          float* lowest, float* highest, uint16_t* rawMin,
                                          uint16_t* rawMax) {
    if (data == nullptr || data->slot == nullptr || n < 0 || n >= IRF_DYNAMIC_RANGE_COUNT ||
        lowest == nullptr || highest == nullptr || rawMin == nullptr || rawMax == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    const RangeTable& range = data->slot->ranges[n];
    *lowest = range.lowest;
    *highest = range.highest;
    *rawMin = range.rawMin;
    *rawMax = range.rawMax;
    return IRF_OK;
}

IRVEX_API int16_t GetTempRangeValueCG(IRF_IR_CAM_DATA_T* data, IRF_DYNAMIC_RANGE_T n, short* lowest,
                                      short* highest) {
    if (data == nullptr || lowest == nullptr || highest == nullptr)
        return IRF_ERR_ARGUMENT;
    const uint8_t version = data->camInfo.infoVersion;
    if (version < 0x20)
        return IRF_ERR_ARGUMENT;
    // These fixed spans lie 10 degrees inside the limits BindSlot stores for this version: -20 to
    // 120 against -30 to 130, and 0 to 650 against -10 to 660.
    if (version == 0x20) {
        if (n == IRF_DYNAMIC_RANGE_NORMAL) {
            *lowest = -20;
            *highest = 120;
        } else if (n == IRF_DYNAMIC_RANGE_HIGH) {
            *lowest = 0;
            *highest = 650;
        } else {
            return IRF_ERR_ARGUMENT;
        }
        return IRF_OK;
    }
    // A range the camera does not have has no span.
    if (n < 0 || n >= IRF_DYNAMIC_RANGE_COUNT || data->slot == nullptr ||
        (data->slot->rangeMask & (1u << n)) == 0) {
        return IRF_ERR_ARGUMENT;
    }
    // The casts below drop the fraction toward zero, so -20.5 reports as -20.
    const RangeTable& range = data->slot->ranges[n];
    *lowest = static_cast<short>(range.lowest);
    *highest = static_cast<short>(range.highest);
    return IRF_OK;
}

// Works without a record or slot. NORMAL ends at 130 here, but at 120 in GetTempRangeValueCG.
IRVEX_API int16_t GetTempRangeValue(IRF_DYNAMIC_RANGE_T n, short* lowest, short* highest) {
    if (lowest == nullptr || highest == nullptr)
        return IRF_ERR_ARGUMENT;
    if (n == IRF_DYNAMIC_RANGE_NORMAL) {
        *lowest = -20;
        *highest = 130;
    } else if (n == IRF_DYNAMIC_RANGE_HIGH) {
        *lowest = 0;
        *highest = 650;
    } else {
        return IRF_ERR_HANDLE;
    }
    return IRF_OK;
}

IRVEX_API int16_t GetCameraTempRangeValue(int cameraType, IRF_DYNAMIC_RANGE_T n, short* lowest,
                                          short* highest) {
    if (lowest == nullptr || highest == nullptr)
        return IRF_ERR_ARGUMENT;
    switch (cameraType) {
        case 0:
            if (n == IRF_DYNAMIC_RANGE_NORMAL) {
                *lowest = -20;
                *highest = 120;
            } else if (n == IRF_DYNAMIC_RANGE_HIGH) {
                *lowest = 0;
                *highest = 120;
            } else {
                return IRF_ERR_ARGUMENT;
            }
            return IRF_OK;
        case 1:
            if (n != IRF_DYNAMIC_RANGE_NORMAL && n != IRF_DYNAMIC_RANGE_HIGH) {
                return IRF_ERR_ARGUMENT;
            }
            *lowest = 0;
            *highest = 650;
            return IRF_OK;
        case 2:
            return IRF_ERR_HANDLE;
        // Any other type succeeds without writing either output, so the caller's earlier values
        // remain.
        default:
            return IRF_OK;
    }
}

// The record's address is its owner key. A bound record must stay where it is, since a copy at
// another address cannot release the slot.
IRVEX_API int16_t CreateIRCamDataCG(IRF_IR_CAM_DATA_T* data) {
    if (data == nullptr)
        return IRF_ERR_UNSUPPORTED;
    if (data->camInfo.infoVersion < 0x21)
        return IRF_OK;  // older cameras need no slot
    // Held across release and bind, so no other thread can take the slot just given up. BindSlot
    // and ReleaseSlot do not lock for themselves.
    std::lock_guard<std::mutex> guard(SlotLock());
    // A record holds one slot: a second binding gives up the first.
    ReleaseSlot(OwnerOfRecord(data));
    // On failure the number is -1, which leaves the record with slotIndex -1 and null slot and
    // meanFrame pointers.
    const int number = BindSlot(OwnerOfRecord(data), data->camInfo);
    CamDataSlot* slot = SlotByNumber(number);
    data->slotIndex = number;
    data->rangeMask = IRF_InfoU16(&data->camInfo, IRF_INFO_RANGE_MASK);
    data->slot = slot;
    data->meanFrame = slot != nullptr ? slot->meanFrame : nullptr;
    return slot != nullptr ? IRF_OK : IRF_ERR_HANDLE;
}

IRVEX_API int16_t CloseIRCamDataCG(IRF_IR_CAM_DATA_T* data) {
    if (data == nullptr)
        return IRF_ERR_UNSUPPORTED;
    // The version is read afresh, so camInfo must still hold the value it was bound with; anything
    // below 0x21 returns with the slot still held.
    if (data->camInfo.infoVersion < 0x21)
        return IRF_OK;
    std::lock_guard<std::mutex> guard(SlotLock());
    // Closing twice is harmless: the second call finds no slot for this owner and leaves the
    // record as it is.
    if (ReleaseSlot(OwnerOfRecord(data)) == 1) {
        data->slotIndex = -1;
        data->slot = nullptr;
        data->meanFrame = nullptr;
    }
    return IRF_OK;
}

}  // extern "C"
